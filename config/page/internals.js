// The host's page bridge: __APP_HOST_INTERNALS__.invoke(cmd, args) posts one message to the host
// and settles with the host's answer. The host always replies {ok, value} or {ok: false, error},
// so a rejection carries the host's own value (a refusal text, or null).
(function () {
  'use strict';
  if (window.__APP_HOST_INTERNALS__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__app_host__;
  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return Promise.reject('command name must be a string');
    if (!channel) return Promise.reject('host bridge unavailable');
    var payload = args === undefined || args === null ? {} : args;
    return channel.postMessage({ cmd: cmd, args: payload }).then(function (reply) {
      if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
      throw reply && 'error' in reply ? reply.error : null;
    });
  }
  Object.defineProperty(window, '__APP_HOST_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
