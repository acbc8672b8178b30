// __APP_HOST__.fs: file reading and writing through the host. The host writes only to paths its
// save dialog returned and reads only paths its open dialog returned in this run.
(function () {
  'use strict';
  var host = window.__APP_HOST__;
  if (!host) return;
  // Runs `fn` so that whatever it throws becomes a rejection: every call settles.
  function settle(fn) {
    return new Promise(function (resolve) { resolve(fn()); });
  }
  function pathOf(path) {
    return path instanceof URL ? path.pathname : String(path);
  }
  function toBase64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }
  function fromBase64(text) {
    var s = atob(text);
    var out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }
  host.fs = Object.freeze({
    writeTextFile: function (path, contents) {
      return settle(function () {
        return host.core.invoke('plugin:fs|write_text_file', { path: pathOf(path), contents: String(contents) });
      });
    },
    // Accepts (path, bytes) or one object {path, contents}.
    writeFile: function (path, data) {
      return settle(function () {
        var target = path;
        var bytes = data;
        if (path && typeof path === 'object' && !(path instanceof URL)) {
          target = path.path;
          bytes = path.contents;
        }
        var view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes || []);
        return host.core.invoke('plugin:fs|write_file', { path: pathOf(target), contents: toBase64(view) });
      });
    },
    readFile: function (path) {
      return settle(function () {
        return host.core.invoke('plugin:fs|read_file', { path: pathOf(path) }).then(fromBase64);
      });
    },
  });
})();
