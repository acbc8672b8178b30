// The host's page bridge: __APP_HOST_INTERNALS__.invoke(cmd, args) posts one message to the host
// and settles with the host's answer. The host always replies {ok, value} or {ok: false, error},
// so a rejection carries the host's own value (a refusal text, or null).
//
// Every call settles: arguments are carried as JSON, and what JSON cannot carry (a function, a
// symbol, a BigInt, a cycle) or what nests deeper than the host reads is refused here at once,
// with a text that says what and where, instead of being posted and never answered.
(function () {
  'use strict';
  if (window.__APP_HOST_INTERNALS__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__app_host__;
  var MAX_DEPTH = 256;

  function describe(path) {
    return path.length ? 'args' + path.join('') : 'args';
  }

  // Throws a refusal text for the first part of `value` that JSON cannot carry; otherwise
  // returns nothing. Follows JSON's own rules: toJSON is used, undefined members are dropped.
  function check(value, key, depth, ancestors, path) {
    if (value !== null && (typeof value === 'object' || typeof value === 'function') && typeof value.toJSON === 'function') {
      value = value.toJSON(key);
    }
    var kind = typeof value;
    if (kind === 'function' || kind === 'symbol' || kind === 'bigint') {
      throw 'invalid invoke arguments: ' + describe(path) + ' is a ' + kind + ', which cannot be carried as JSON';
    }
    if (value === null || kind !== 'object') return;
    if (depth >= MAX_DEPTH) {
      throw 'invalid invoke arguments: ' + describe(path) + ' nests deeper than ' + MAX_DEPTH + ' levels';
    }
    if (ancestors.indexOf(value) >= 0) {
      throw 'invalid invoke arguments: ' + describe(path) + ' refers back to itself (a cycle cannot be carried as JSON)';
    }
    ancestors.push(value);
    if (Array.isArray(value)) {
      for (var i = 0; i < value.length; i++) {
        path.push('[' + i + ']');
        check(value[i], String(i), depth + 1, ancestors, path);
        path.pop();
      }
    } else {
      var keys = Object.keys(value);
      for (var k = 0; k < keys.length; k++) {
        var member = value[keys[k]];
        if (member === undefined) continue;
        path.push('.' + keys[k]);
        check(member, keys[k], depth + 1, ancestors, path);
        path.pop();
      }
    }
    ancestors.pop();
  }

  // The arguments as plain JSON data, or a refusal text thrown.
  function asJson(payload) {
    check(payload, '', 0, [], []);
    var text = JSON.stringify(payload);
    return text === undefined ? {} : JSON.parse(text);
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve) {
      if (typeof cmd !== 'string') throw 'command name must be a string';
      if (!channel) throw 'host bridge unavailable';
      var payload;
      try {
        payload = asJson(args === undefined || args === null ? {} : args);
      } catch (e) {
        // A toJSON, getter or proxy of the page's own that threw.
        throw typeof e === 'string' ? e : 'invalid invoke arguments: ' + String((e && e.message) || e);
      }
      resolve(channel.postMessage({ cmd: cmd, args: payload }));
    }).then(function (reply) {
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
