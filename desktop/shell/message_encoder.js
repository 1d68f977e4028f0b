async function encodeWickmereMessage(payload) {
  // A Blob handed to the web view as a request body crashes its web process,
  // so every Blob is read into an ArrayBuffer before anything is posted.
  if (payload instanceof Blob) payload = await payload.arrayBuffer();
  if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
    return { contentType: "application/octet-stream", body: payload };
  }
  if (Array.isArray(payload)) {
    return { contentType: "application/octet-stream", body: Uint8Array.from(payload) };
  }

  // Plain data (what the page's state always is) leaves the replacer below
  // nothing to change, so the engine's own encoding gives the same text
  // without a script call for every key. Anything that runs code while it is
  // read (getters, toJSON), converts (Maps, bytes, Blobs, the hook), is
  // shared or cyclic, or cannot be encoded at all takes the replacer's road,
  // which gives today's text or today's error.
  const isPlainData = (root) => {
    const objectPrototype = Object.prototype;
    const arrayPrototype = Array.prototype;
    // Both are asked through the array prototype, whose chain holds the other.
    if ("toJSON" in arrayPrototype || "__wickmereSerialize" in arrayPrototype) return false;
    const getPrototypeOf = Object.getPrototypeOf;
    const getterOf = objectPrototype.__lookupGetter__;
    const seen = new Set();
    const pending = [];
    const plainMember = (value) => {
      switch (typeof value) {
        case "string":
        case "number":
        case "boolean":
        case "symbol":
          return true;
        case "undefined":
          // Strictly: an object that calls itself "undefined" is not plain data.
          return value === undefined;
        case "object":
          if (value === null) return true;
          // A second sighting is either a cycle or a shared part: both are left to the replacer.
          if (seen.has(value)) return false;
          seen.add(value);
          pending.push(value);
          return true;
        default:
          return false;
      }
    };
    try {
      if (!plainMember(root)) return false;
      while (pending.length > 0) {
        const value = pending.pop();
        if ("toJSON" in value || "__wickmereSerialize" in value) return false;
        const prototype = getPrototypeOf(value);
        if (Array.isArray(value)) {
          if (prototype !== arrayPrototype) return false;
          for (let i = 0; i < value.length; i++) {
            if (getterOf.call(value, i) !== undefined || !plainMember(value[i])) return false;
          }
        } else {
          if (prototype !== objectPrototype && prototype !== null) return false;
          for (const key in value) {
            if (getterOf.call(value, key) !== undefined || !plainMember(value[key])) return false;
          }
        }
      }
      return true;
    } catch {
      return false;
    }
  };
  if (isPlainData(payload)) return { contentType: "application/json", body: JSON.stringify(payload) };

  const blobBytes = new Map();
  const unreadBlobs = new Set();
  // A serialization hook runs once per object even when Blobs force a second pass.
  const hookResults = new Map();
  const replacer = (key, value) => {
    if (value !== null && typeof value === "object") {
      if (typeof value.__wickmereSerialize === "function") {
        if (!hookResults.has(value)) hookResults.set(value, value.__wickmereSerialize());
        value = hookResults.get(value);
      }
      if (value instanceof Map) return Object.fromEntries(value);
      if (value instanceof Blob) {
        if (!blobBytes.has(value)) {
          unreadBlobs.add(value);
          return null;
        }
        value = blobBytes.get(value);
      }
      if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
      if (value instanceof Uint8Array) return Array.from(value);
    }
    return value;
  };

  let body = JSON.stringify(payload, replacer);
  if (unreadBlobs.size > 0) {
    await Promise.all(Array.from(unreadBlobs, async (blob) => blobBytes.set(blob, await blob.arrayBuffer())));
    body = JSON.stringify(payload, replacer);
  }
  return { contentType: "application/json", body };
}
