(function () {
  "use strict";

  const encode = __WM_ENCODER__;
  const osName = __WM_OS_NAME__;
  // The names both sides of the wire share, written in by the shell from its own constants.
  const wire = __WM_WIRE__;
  const channelFetchCommand = __WM_CHANNEL_FETCH__;
  // The key lives only in this closure: no property, no message and no
  // function's source text ever holds it.
  const invokeKey = __WM_INVOKE_KEY__;

  // Taken at document start, before any page script runs, so that a page
  // script replacing them later never sees a call's key.
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const schemeFetch = window.fetch;
  const scriptMessages = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[wire.messageHandler];
  const postScriptMessage = scriptMessages && scriptMessages.postMessage;
  const randomValues = crypto.getRandomValues.bind(crypto);
  // Large answers may come compressed, but only to an engine that can undo it; what undoing
  // needs is looked up only there, so that an engine without it still gets the channel.
  const Decompression = typeof DecompressionStream === "function" ? DecompressionStream : undefined;
  const pipeThrough = Decompression && ReadableStream.prototype.pipeThrough;
  const getReader = Decompression && ReadableStream.prototype.getReader;
  const readPiece = Decompression && ReadableStreamDefaultReader.prototype.read;
  const Utf8Decoder = Decompression && TextDecoder;
  const decodeUtf8 = Decompression && TextDecoder.prototype.decode;

  const OWN_HEADERS = new Set(["content-type", wire.callbackHeader, wire.errorHeader, wire.invokeKeyHeader, wire.acceptEncodingHeader].map((name) => name.toLowerCase()));

  const callbacks = new Map();

  // Random ids, so that a message still travelling to a page that has since
  // been reloaded does not find a new callback under an old number.
  function newCallbackId() {
    const word = new Uint32Array(1);
    do randomValues(word); while (word[0] === 0 || callbacks.has(word[0]));
    return word[0];
  }

  function transformCallback(fn, once = false) {
    const id = newCallbackId();
    callbacks.set(id, { fn, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return undefined;
    if (entry.once) callbacks.delete(id);
    return typeof entry.fn === "function" ? entry.fn(data) : undefined;
  }

  // Once the scheme has failed it is not tried again for the page's life.
  let useScriptMessages = false;

  function mediaType(contentType) {
    return String(contentType || "").split(/[;,]/)[0].trim().toLowerCase();
  }

  // The caller's headers, checked before anything is sent, so that a bad
  // header fails its own call instead of passing for a broken channel. The
  // channel's own names are dropped: they always carry the shell's values.
  function callerHeaders(headers) {
    const record = { __proto__: null };
    if (headers === undefined || headers === null) return record;
    for (const [name, value] of new Headers(headers)) {
      if (!OWN_HEADERS.has(name)) record[name] = value;
    }
    return record;
  }

  // Raw bytes travel as one ArrayBuffer of their own, copied once.
  function rawBuffer(body) {
    if (body instanceof ArrayBuffer) return body;
    return body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength);
  }

  // A compressed answer's bytes, undone a piece at a time into one buffer: a Response made over
  // the decompressed stream would read it several times slower.
  async function decompressedBytes(response) {
    const reader = apply(getReader, apply(pipeThrough, response.body, [new Decompression(wire.gzipEncoding)]), []);
    const pieces = [];
    let size = 0;
    for (;;) {
      const piece = await apply(readPiece, reader, []);
      if (piece.done) break;
      pieces[pieces.length] = piece.value;
      size += piece.value.length;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (let i = 0; i < pieces.length; i++) {
      bytes.set(pieces[i], at);
      at += pieces[i].length;
    }
    return bytes;
  }

  // The answer's body as its type reads: JSON and plain text as text, anything else as bytes.
  async function answerBody(response, type) {
    const asText = type === "application/json" || type === "text/plain";
    if (!Decompression || response.headers.get(wire.answerEncodingHeader) !== wire.gzipEncoding) {
      return asText ? response.text() : response.arrayBuffer();
    }
    const bytes = await decompressedBytes(response);
    return asText ? apply(decodeUtf8, new Utf8Decoder(), [bytes]) : bytes.buffer;
  }

  function settle(call, answer, value) {
    runCallback(answer === "ok" ? call.callback : call.error, value);
  }

  async function sendOverScheme(call) {
    const headers = { __proto__: null, ...call.headers };
    headers["Content-Type"] = call.message.contentType;
    headers[wire.callbackHeader] = String(call.callback);
    headers[wire.errorHeader] = String(call.error);
    headers[wire.invokeKeyHeader] = invokeKey;
    if (Decompression) headers[wire.acceptEncodingHeader] = wire.gzipEncoding;
    const init = { __proto__: null, method: "POST", body: call.message.body, headers };

    let response;
    try {
      response = await apply(schemeFetch, window, [wire.callUrl + encodeURIComponent(call.cmd), init]);
    } catch (failure) {
      if (!useScriptMessages) {
        useScriptMessages = true;
        console.warn("Wickmere: the private call channel failed, falling back to script messages: " + String(failure));
      }
      return sendAsScriptMessage(call);
    }

    const type = mediaType(response.headers.get("Content-Type"));
    const body = await answerBody(response, type);
    settle(call, response.headers.get(wire.answerHeader), type === "application/json" ? parse(body) : body);
  }

  // The same call as one message: the body stays the JSON text (or the raw buffer) the scheme
  // road would have sent, so the shell reads both roads alike.
  async function sendAsScriptMessage(call) {
    if (typeof postScriptMessage !== "function") {
      throw new Error("Wickmere: the script message channel is not available");
    }
    const raw = call.message.contentType === "application/octet-stream";
    const message = {
      __proto__: null,
      invokeKey,
      cmd: call.cmd,
      headers: { __proto__: null, ...call.headers },
      contentType: call.message.contentType,
      body: raw ? rawBuffer(call.message.body) : call.message.body === undefined ? "" : call.message.body,
    };

    const reply = await apply(postScriptMessage, scriptMessages, [message]);
    const type = mediaType(reply.contentType);
    let value = reply.body;
    if (type === "application/json") value = parse(value);
    else if (type !== "text/plain") value = value instanceof ArrayBuffer ? value : new ArrayBuffer(0);
    settle(call, reply.answer, value);
  }

  function invoke(cmd, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      let callback;
      let error;
      const fail = (reason) => {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(reason);
      };
      (async () => {
        const message = await encode(args);
        const headers = callerHeaders(options && options.headers);
        callback = transformCallback((value) => {
          unregisterCallback(error);
          resolve(value);
        }, true);
        error = transformCallback((reason) => {
          unregisterCallback(callback);
          reject(reason);
        }, true);
        const call = { cmd: String(cmd), callback, error, options: options || {}, headers, message };
        await (useScriptMessages ? sendAsScriptMessage(call) : sendOverScheme(call));
      })().catch(fail);
    });
  }

  Object.defineProperty(window, "__wickmereIpc", {
    value: Object.freeze({
      invoke,
      transformCallback,
      runCallback,
      unregisterCallback,
      osName,
      channelFetchCommand,
    }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
