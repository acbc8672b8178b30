// __APP_HOST__.opener: opens an http, https or mailto link with the system's handler.
(function () {
  'use strict';
  var host = window.__APP_HOST__;
  if (!host) return;
  host.opener = Object.freeze({
    openUrl: function (url) {
      // Whatever String() throws becomes a rejection: every call settles.
      return new Promise(function (resolve) {
        resolve(host.core.invoke('plugin:opener|open_url', { url: String(url) }));
      });
    },
  });
})();
