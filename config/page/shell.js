// __APP_HOST__.shell: opens an http, https or mailto link with the system's handler. Links that
// would open a new window go to the system's browser instead, as the web view opens no windows.
(function () {
  'use strict';
  var host = window.__APP_HOST__;
  if (!host) return;
  function open(path) {
    // Whatever String() throws becomes a rejection: every call settles.
    return new Promise(function (resolve) {
      resolve(host.core.invoke('plugin:shell|open', { path: String(path) }));
    });
  }
  host.shell = Object.freeze({ open: open });
  document.addEventListener('click', function (event) {
    var target = event.target;
    var link = target && target.closest ? target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    var href = link.href || '';
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(href)) return;
    event.preventDefault();
    open(href).catch(function (e) { console.warn('link not opened:', e); });
  });
})();
