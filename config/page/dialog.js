// __APP_HOST__.dialog: the native open and save dialogs. Each resolves with the chosen path (a list
// for a multiple open), or null when the user cancels.
(function () {
  'use strict';
  var host = window.__APP_HOST__;
  if (!host) return;
  function call(cmd, options) {
    return host.core.invoke(cmd, { options: options || {} });
  }
  host.dialog = Object.freeze({
    open: function (options) { return call('plugin:dialog|open', options); },
    save: function (options) { return call('plugin:dialog|save', options); },
  });
})();
