(function () {
  "use strict";

  const api = window.Wickmere;
  if (!api || !api.core) return;
  const { invoke, Channel, Resource } = api.core;

  // An update that the updater group keeps under its resource id until the
  // window goes away.
  class Update extends Resource {
    #downloadedBytes = null;

    constructor(metadata) {
      super(metadata.rid);
      // An Update exists only for a version on offer.
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
      this.rawJson = metadata.rawJson;
    }

    async download(onEvent, options) {
      const bytesRid = await invoke("plugin:updater|download", { ...options, onEvent: new Channel(onEvent), rid: this.rid });
      this.#downloadedBytes = new Resource(bytesRid);
    }

    async install() {
      if (!this.#downloadedBytes) throw new Error("Update.install needs a finished Update.download first");
      await invoke("plugin:updater|install", { updateRid: this.rid, bytesRid: this.#downloadedBytes.rid });
      this.#downloadedBytes = null;
    }

    async downloadAndInstall(onEvent, options) {
      await invoke("plugin:updater|download_and_install", { ...options, onEvent: new Channel(onEvent), rid: this.rid });
    }

    async close() {
      await this.#downloadedBytes?.close();
      this.#downloadedBytes = null;
      await super.close();
    }
  }

  async function check(options) {
    const metadata = await invoke("plugin:updater|check", { ...options });
    return metadata ? new Update(metadata) : null;
  }

  Object.defineProperty(api, "updater", {
    value: { check, Update },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
