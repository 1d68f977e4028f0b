(function () {
  "use strict";

  const ipc = window.__wickmereIpc;
  if (!ipc) return;

  // The text is whatever was given turned into a string: alert() shows "undefined".
  window.alert = function alert(text) {
    ipc.invoke("plugin:dialog|message", { message: String(text) }).catch((err) => console.error(err));
  };

  // The native box cannot block the page, so the answer comes as a promise. A box that could
  // not be shown is no answer at all: the promise rejects with the reason, and the caller's own
  // failure path (the page writes it to the console and deletes nothing) takes over.
  window.confirm = function confirm(text) {
    return ipc
      .invoke("plugin:dialog|message", { message: String(text), buttons: "OkCancel" })
      .then((answer) => answer === "Ok");
  };
})();
