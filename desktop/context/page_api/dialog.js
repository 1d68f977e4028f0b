(function () {
  "use strict";

  const api = window.Wickmere;
  if (!api || !api.core) return;
  const { invoke } = api.core;

  async function message(text, options = {}) {
    return invoke("plugin:dialog|message", {
      message: String(text),
      title: options.title,
      kind: options.kind,
      okButtonLabel: options.okButtonLabel,
      buttons: options.buttons,
    });
  }

  async function ask(text, options = {}) {
    return (await message(text, { ...options, buttons: "YesNo" })) === "Yes";
  }

  async function confirm(text, options = {}) {
    return (await message(text, { ...options, buttons: "OkCancel" })) === "Ok";
  }

  async function open(options = {}) {
    return invoke("plugin:dialog|open", { options });
  }

  async function save(options = {}) {
    return invoke("plugin:dialog|save", { options });
  }

  Object.defineProperty(api, "dialog", {
    value: { ask, confirm, message, open, save },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
