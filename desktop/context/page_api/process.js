(function () {
  "use strict";

  const api = window.Wickmere;
  if (!api || !api.core) return;
  const { invoke } = api.core;

  async function exit(code = 0) {
    return invoke("plugin:process|exit", { code });
  }

  async function relaunch() {
    return invoke("plugin:process|restart");
  }

  Object.defineProperty(api, "process", {
    value: { exit, relaunch },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
