// Defines the global object __APP_HOST__ with its core API; the service scripts add their members.
(function () {
  'use strict';
  if (window.__APP_HOST__ || !window.__APP_HOST_INTERNALS__) return;
  function invoke(cmd, args) {
    return window.__APP_HOST_INTERNALS__.invoke(cmd, args);
  }
  window.__APP_HOST__ = { core: Object.freeze({ invoke: invoke }) };
})();
