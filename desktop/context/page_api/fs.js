(function () {
  "use strict";

  const api = window.Wickmere;
  if (!api || !api.core) return;
  const { invoke } = api.core;

  // The text travels as its raw UTF-8 bytes; the path and the options ride in
  // headers, the path percent-encoded so that any file name fits in one. Absent
  // options travel as the text "undefined", which the command reads as its defaults.
  async function writeTextFile(path, data, options) {
    return invoke("plugin:fs|write_text_file", new TextEncoder().encode(String(data)), {
      headers: {
        path: encodeURIComponent(String(path)),
        options: options === undefined ? "undefined" : JSON.stringify(options),
      },
    });
  }

  Object.defineProperty(api, "fs", {
    value: { writeTextFile },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
