(function () {
  "use strict";

  const encode = __WM_ENCODER__;
  const osName = __WM_OS_NAME__;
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
  const scriptMessages = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wickmere;
  const postScriptMessage = scriptMessages && scriptMessages.postMessage;
  const randomValues = crypto.getRandomValues.bind(crypto);

  const CALL_URL = "wickmere://localhost/__wickmere_ipc__/";
  const OWN_HEADERS = new Set(["content-type", "wickmere-callback", "wickmere-error", "wickmere-invoke-key", "wickmere-origin"]);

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

  function rawBytes(body) {
    const view = body instanceof ArrayBuffer ? new Uint8Array(body) : new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    return Array.from(view);
  }

  function settle(call, answer, value) {
    runCallback(answer === "ok" ? call.callback : call.error, value);
  }

  async function sendOverScheme(call) {
    const headers = { __proto__: null, ...call.headers };
    headers["Content-Type"] = call.message.contentType;
    headers["Wickmere-Callback"] = String(call.callback);
    headers["Wickmere-Error"] = String(call.error);
    headers["Wickmere-Invoke-Key"] = invokeKey;
    headers["Wickmere-Origin"] = location.origin;
    const init = { __proto__: null, method: "POST", body: call.message.body, headers };

    let response;
    try {
      response = await apply(schemeFetch, window, [CALL_URL + encodeURIComponent(call.cmd), init]);
    } catch (failure) {
      if (!useScriptMessages) {
        useScriptMessages = true;
        console.warn("Wickmere: the private call channel failed, falling back to script messages: " + String(failure));
      }
      return sendAsScriptMessage(call);
    }

    const type = mediaType(response.headers.get("Content-Type"));
    let value;
    if (type === "application/json") value = parse(await response.text());
    else if (type === "text/plain") value = await response.text();
    else value = await response.arrayBuffer();
    settle(call, response.headers.get("Wickmere-Answer"), value);
  }

  async function sendAsScriptMessage(call) {
    if (typeof postScriptMessage !== "function") {
      throw new Error("Wickmere: the script message channel is not available");
    }
    const raw = call.message.contentType === "application/octet-stream";
    const options = { __proto__: null, ...call.options, headers: call.headers, schemeBlocked: true };
    if (raw) options.rawBody = true;
    const text = stringify({
      __proto__: null,
      cmd: call.cmd,
      callback: call.callback,
      error: call.error,
      options,
      payload: raw ? rawBytes(call.message.body) : call.message.body === undefined ? undefined : parse(call.message.body),
      invokeKey,
    });

    const reply = await apply(postScriptMessage, scriptMessages, [text]);
    const type = mediaType(reply.contentType);
    let value = reply.body;
    if (type !== "application/json" && type !== "text/plain") value = Uint8Array.from(value || []).buffer;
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
