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
