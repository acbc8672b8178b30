// The host's page bridge: __APP_HOST_INTERNALS__.invoke(cmd, args) posts one message to the host
// and settles with the host's answer. The host answers {ok, value} or {ok: false, error}, so a
// rejection carries the host's own value (a refusal text, or null).
//
// A message is one text: a header line (the run's token, the lane, the call's id and the command,
// separated by tabs) and the arguments as JSON. The host never answers through the message
// itself: it hands its answers back in batches to this script's receiver, which settles each
// call by its id. Only this script knows the token (the host puts it in the script's text), so a
// frame, which gets none of these scripts, cannot reach the host; only the WebHID script gets the
// lane its commands travel on.
//
// Every call settles: the arguments are turned into JSON once, and what JSON cannot carry (a
// function, a symbol, a BigInt, a cycle), what nests deeper than the host reads, and what is
// larger than the host takes are refused here at once, with a text that says what and where.
(function () {
  'use strict';
  if (window.__APP_HOST_INTERNALS__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__app_host__;
  var TOKEN = '@BRIDGE_TOKEN@';
  var MAX_DEPTH = 256;
  // In characters of the JSON text: files up to 16 MiB (as base64, a third more), else 1 MiB.
  var MAX_FILE_ARGS = 24 * 1024 * 1024;
  var MAX_ARGS = 1024 * 1024;
  var FILE_COMMANDS = { 'plugin:fs|write_file': true, 'plugin:fs|write_text_file': true };
  var PAGE = typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : String(Math.random()).slice(2);
  var nextId = 1;
  var pending = new Map();
  var post = channel ? channel.postMessage.bind(channel) : null;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  // The longest text of one message: a longer call is sent in parts of this size.
  var PART = 512 * 1024;

  function describe(path) {
    return path ? 'args' + path : 'args';
  }

  // The arguments as JSON text, or a refusal text thrown. JSON.stringify reads each member once
  // (a getter or toJSON runs once) and walks depth first; the replacer sees every value it is
  // about to write, with the chain of objects above it, so what is checked is what is sent.
  // Strings with lone surrogates are written well-formed.
  function toJson(payload) {
    var chain = [];  // {value, path} from the arguments down to the current holder
    var text = stringify(payload, function (key, value) {
      var path = '';
      if (chain.length) {
        while (chain.length && chain[chain.length - 1].value !== this) chain.pop();
        var holder = chain[chain.length - 1];
        path = holder.path + (Array.isArray(this) ? '[' + key + ']' : '.' + key);
      }
      var kind = typeof value;
      if (kind === 'function' || kind === 'symbol' || kind === 'bigint') {
        throw 'invalid invoke arguments: ' + describe(path) + ' is a ' + kind + ', which cannot be carried as JSON';
      }
      if (kind === 'string') return typeof value.toWellFormed === 'function' ? value.toWellFormed() : value;
      if (value !== null && kind === 'object') {
        if (chain.length >= MAX_DEPTH) throw 'invalid invoke arguments: ' + describe(path) + ' nests deeper than ' + MAX_DEPTH + ' levels';
        for (var i = 0; i < chain.length; i++) {
          if (chain[i].value === value) {
            throw 'invalid invoke arguments: ' + describe(path) + ' refers back to itself (a cycle cannot be carried as JSON)';
          }
        }
        chain.push({ value: value, path: path });
      }
      return value;
    });
    return text === undefined ? '{}' : text;
  }

  // The host's answers: a JSON list of [id, ok, value]. A long one comes in pieces, numbered from
  // 0, in order, each but the last with `more`: they are joined here. The pieces of a list whose
  // first piece this page did not get (it went to the page before this one) are left out.
  var held = null;
  function receive(batch, part, more) {
    var text = String(batch);
    if (part > 0) {
      if (held === null) return;
      text = held + text;
    }
    held = null;
    if (more) {
      held = text;
      return;
    }
    var list;
    try {
      list = parse(text);
    } catch (e) {
      console.warn('host answer unreadable:', e);
      return;
    }
    if (beforeAnswers) beforeAnswers();
    var taken = false;
    for (var i = 0; i < list.length; i++) {
      var entry = list[i];
      // [id] alone: the host took the part of a long call in flight.
      if (entry.length === 1) {
        if (entry[0] === sending) taken = true;
        continue;
      }
      var call = pending.get(entry[0]);
      if (!call) continue;
      pending.delete(entry[0]);
      if (entry[1] === true) call.resolve(entry[2] === undefined ? null : entry[2]);
      else call.reject(entry[2] === undefined ? null : entry[2]);
    }
    // The next part goes once the host took the last, or at once when the host settled that call
    // (it refused it) instead.
    if (sending !== null && (taken || !pending.has(sending))) {
      sending = null;
      sendPart();
    }
  }

  function send(lane, cmd, args) {
    return new Promise(function (resolve, reject) {
      if (typeof cmd !== 'string' || /[\t\n]/.test(cmd)) throw 'command name must be a string';
      if (!post) throw 'host bridge unavailable';
      var text;
      try {
        text = toJson(args === undefined || args === null ? {} : args);
      } catch (e) {
        // A toJSON, getter or proxy of the page's own that threw.
        throw typeof e === 'string' ? e : 'invalid invoke arguments: ' + String((e && e.message) || e);
      }
      if (text.charAt(0) !== '{') throw 'invalid invoke arguments: expected an object';
      var limit = FILE_COMMANDS[cmd] ? MAX_FILE_ARGS : MAX_ARGS;
      if (text.length > limit) throw 'invalid invoke arguments: larger than the host takes (' + limit + ' characters)';
      var id = PAGE + ':' + nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        if (text.length <= PART) {
          post([TOKEN, lane, id, cmd].join('\t') + '\n' + text);
        } else {
          sendInParts(lane, id, cmd, text);
        }
      } catch (e) {
        pending.delete(id);
        throw 'host bridge unavailable';
      }
    });
  }

  // A long call goes in parts, each cut between two characters (never inside a pair). The parts of
  // every long call wait in one queue, and one part is in flight at a time: the host says when it
  // took it, and the next goes then. So the host never finds a backlog of parts to read in one turn
  // of its loop (its web view hands over every message that waits at once), however many long
  // calls the page makes at once.
  var parts = [];
  var sending = null;  // the id of the call whose part is in flight
  function sendInParts(lane, id, cmd, text) {
    parts.push({ lane: lane, id: id, cmd: cmd, text: text, at: 0 });
    if (sending === null) sendPart();
  }
  function sendPart() {
    while (parts.length) {
      var job = parts[0];
      // A call the host settled already (it refused a part) sends nothing more.
      if (!pending.has(job.id)) {
        parts.shift();
        continue;
      }
      try {
        if (job.text.length - job.at > PART) {
          var end = job.at + PART;
          var code = job.text.charCodeAt(end - 1);
          if (code >= 0xd800 && code <= 0xdbff) end--;
          // The first part names the whole text's length, so the host keeps room for it at once.
          post([TOKEN, 'more', job.id, job.at === 0 ? String(job.text.length) : ''].join('\t') + '\n' + job.text.slice(job.at, end));
          job.at = end;
          sending = job.id;
          return;
        }
        parts.shift();
        post([TOKEN, job.lane, job.id, job.cmd].join('\t') + '\n' + job.text.slice(job.at));
      } catch (e) {
        parts.shift();
        var call = pending.get(job.id);
        pending.delete(job.id);
        if (call) call.reject('host bridge unavailable');
      }
    }
  }

  function invoke(cmd, args) {
    return send('app', cmd, args);
  }

  // The WebHID script takes its lane once, before any page script runs: its calls, and a hook
  // run before each batch of answers is settled (a batch is never part of the user's input).
  var beforeAnswers = null;
  var hidLane = {
    call: function (cmd, args) { return send('hid', cmd, args); },
    beforeAnswers: function (fn) { beforeAnswers = fn; },
  };
  function takeHidLane() {
    var lane = hidLane;
    hidLane = null;
    return lane;
  }

  Object.defineProperty(window, '__APP_HOST_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, takeHidLane: takeHidLane }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
  Object.defineProperty(window, '__APP_HOST_RECEIVE__', {
    value: receive,
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
