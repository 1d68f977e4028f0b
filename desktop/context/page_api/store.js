(function () {
  "use strict";

  const api = window.Wickmere;
  if (!api || !api.core) return;
  const { invoke, Resource } = api.core;
  const { listen } = api.event;

  // The store group announces every change of every store on this one event.
  const CHANGE_EVENT = "store://change";

  class Store extends Resource {
    async get(key) {
      const [value, exists] = await invoke("plugin:store|get", { rid: this.rid, key });
      return exists ? value : undefined;
    }

    async set(key, value) {
      return invoke("plugin:store|set", { rid: this.rid, key, value });
    }

    async has(key) {
      return invoke("plugin:store|has", { rid: this.rid, key });
    }

    async delete(key) {
      return invoke("plugin:store|delete", { rid: this.rid, key });
    }

    async clear() {
      return invoke("plugin:store|clear", { rid: this.rid });
    }

    async reset() {
      return invoke("plugin:store|reset", { rid: this.rid });
    }

    async keys() {
      return invoke("plugin:store|keys", { rid: this.rid });
    }

    async values() {
      return invoke("plugin:store|values", { rid: this.rid });
    }

    async entries() {
      return invoke("plugin:store|entries", { rid: this.rid });
    }

    async length() {
      return invoke("plugin:store|length", { rid: this.rid });
    }

    async reload() {
      return invoke("plugin:store|reload", { rid: this.rid });
    }

    async save() {
      return invoke("plugin:store|save", { rid: this.rid });
    }

    async onKeyChange(key, callback) {
      return listen(CHANGE_EVENT, (event) => {
        const change = event.payload;
        if (change && change.resourceId === this.rid && change.key === key) {
          callback(change.exists ? change.value : undefined);
        }
      });
    }

    async onChange(callback) {
      return listen(CHANGE_EVENT, (event) => {
        const change = event.payload;
        if (change && change.resourceId === this.rid) {
          callback(change.key, change.exists ? change.value : undefined);
        }
      });
    }
  }

  async function load(path, options) {
    const rid = await invoke("plugin:store|load", { path, options });
    return new Store(rid);
  }

  async function getStore(path) {
    const rid = await invoke("plugin:store|get_store", { path });
    return rid === null || rid === undefined ? null : new Store(rid);
  }

  // Opens its store on first use; every method waits for that one opening.
  class LazyStore {
    #path;
    #options;
    #opening = null;

    constructor(path, options) {
      this.#path = path;
      this.#options = options;
    }

    get #store() {
      if (!this.#opening) {
        this.#opening = load(this.#path, this.#options);
        // A failed opening is tried again at the next use.
        this.#opening.catch(() => {
          this.#opening = null;
        });
      }
      return this.#opening;
    }

    async init() {
      await this.#store;
    }

    async get(key) {
      return (await this.#store).get(key);
    }

    async set(key, value) {
      return (await this.#store).set(key, value);
    }

    async has(key) {
      return (await this.#store).has(key);
    }

    async delete(key) {
      return (await this.#store).delete(key);
    }

    async clear() {
      return (await this.#store).clear();
    }

    async reset() {
      return (await this.#store).reset();
    }

    async keys() {
      return (await this.#store).keys();
    }

    async values() {
      return (await this.#store).values();
    }

    async entries() {
      return (await this.#store).entries();
    }

    async length() {
      return (await this.#store).length();
    }

    async reload() {
      return (await this.#store).reload();
    }

    async save() {
      return (await this.#store).save();
    }

    async onKeyChange(key, callback) {
      return (await this.#store).onKeyChange(key, callback);
    }

    async onChange(callback) {
      return (await this.#store).onChange(callback);
    }

    async close() {
      if (!this.#opening) return null;
      return (await this.#opening).close();
    }
  }

  Object.defineProperty(api, "store", {
    value: { load, getStore, Store, LazyStore },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
