(function () {
  "use strict";

  const ipc = window.__wickmereIpc;
  // Without the call script nothing here could reach the shell, and the page
  // is better served by taking its browser road.
  if (!ipc) return;

  const invoke = (cmd, args = {}, options = {}) => ipc.invoke(cmd, args, options);
  const transformCallback = (callback, once = false) => ipc.transformCallback(callback, once);

  // Messages from the shell may overtake each other on their way in; the
  // channel hands them on strictly in the order the shell sent them.
  class Channel {
    #id;
    #onmessage;
    #nextIndex = 0;
    #early = new Map();
    #endIndex = null;

    constructor(onmessage) {
      this.#onmessage = typeof onmessage === "function" ? onmessage : () => {};
      this.#id = ipc.transformCallback((data) => this.#receive(data));
    }

    get id() {
      return this.#id;
    }

    get onmessage() {
      return this.#onmessage;
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    #receive(data) {
      if (data === null || typeof data !== "object") return;
      const { index } = data;
      if (!Number.isInteger(index) || index < this.#nextIndex) return;
      if (data.end === true) this.#endIndex = index;
      else this.#early.set(index, data.message);

      while (this.#early.has(this.#nextIndex)) {
        const message = this.#early.get(this.#nextIndex);
        this.#early.delete(this.#nextIndex);
        this.#nextIndex += 1;
        try {
          this.#onmessage(message);
        } catch (err) {
          // One failing handler call must not hold back the messages after it.
          console.error(err);
        }
      }
      if (this.#endIndex !== null && this.#nextIndex >= this.#endIndex) {
        ipc.unregisterCallback(this.#id);
      }
    }

    __wickmereSerialize() {
      return "__CHANNEL__:" + this.#id;
    }
  }

  // A handle on an object that the shell keeps under a resource id.
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    async close() {
      return invoke("plugin:resources|close", { rid: this.#rid });
    }
  }

  async function listen(event, handler) {
    const handlerId = ipc.transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: handlerId });
    } catch (err) {
      ipc.unregisterCallback(handlerId);
      throw err;
    }
    return async function unlisten() {
      ipc.unregisterCallback(handlerId);
      return invoke("plugin:event|unlisten", { event, eventId });
    };
  }

  async function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload });
  }

  const members = {
    app: {
      getName: () => invoke("plugin:app|name"),
      getVersion: () => invoke("plugin:app|version"),
    },
    core: { invoke, transformCallback, Channel, Resource },
    dpi: {},
    event: { listen, emit },
    image: {},
    menu: {},
    mocks: {},
    path: {},
    tray: {},
    webview: {},
    webviewWindow: {},
    window: {},
  };

  const api = window.Wickmere || (window.Wickmere = {});
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(api, name, { value, enumerable: true, writable: false, configurable: false });
  }
})();
