(function () {
  "use strict";

  const ipc = window.__wickmereIpc;
  if (!ipc) return;

  // Like the browser's own, an absent message shows as an empty box.
  const messageText = (text) => (text === undefined ? "" : String(text));

  window.alert = function alert(text) {
    ipc.invoke("plugin:dialog|message", { message: messageText(text) }).catch((err) => console.error(err));
  };

  // The native box cannot block the page, so the answer comes as a promise.
  window.confirm = function confirm(text) {
    return ipc.invoke("plugin:dialog|message", { message: messageText(text), buttons: "OkCancel" }).then(
      (answer) => answer === "Ok",
      () => false,
    );
  };
})();
