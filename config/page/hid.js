// navigator.hid for the application's own pages in the window "main": the standard WebHID
// objects (HID, HIDDevice, the connection and input-report events) over the host's invoke
// channel. The host owns the devices, the chooser and the grants, and checks every call; this
// script turns its answers into promises, DOMExceptions and events. Device events come through
// one long poll per page and are dispatched in the order the host saw them.
//
// The objects behave as the browser's own: attributes are accessors and operations enumerable
// members of the prototypes, every object carries its interface's Symbol.toStringTag, and their
// state lives in this script's WeakMaps, never on the objects. Arguments are converted as Web IDL
// converts them, and an operation that returns a promise rejects, never throws.
(function () {
  'use strict';
  // Only the application's own pages (the host's origin, served from its compiled-in files).
  var APP_ORIGIN = 'vornax://localhost';
  var internals = window.__APP_HOST_INTERNALS__;
  if (!internals || window.top !== window || location.origin !== APP_ORIGIN || 'hid' in navigator) return;
  // The lane of WebHID's commands: this script takes it before any script of the page runs, so
  // only navigator.hid itself can speak for the page's session.
  var lane = internals.takeHidLane();
  var invoke = lane && lane.call;
  var answersCome = lane && lane.beforeAnswers;
  if (!invoke) return;
  var PREFIX = 'webhid|';
  var KEY = {};  // only this script may make HID and HIDDevice objects

  // ------------------------------------------------------------ bytes, conversions and errors

  var HEX = '0123456789abcdef';
  function hexOf(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += HEX[bytes[i] >> 4] + HEX[bytes[i] & 15];
    return s;
  }
  function bytesOf(hex) {
    var out = new Uint8Array(hex.length >> 1);
    for (var i = 0; i < out.length; i++) out[i] = parseInt(hex.substr(2 * i, 2), 16);
    return out;
  }
  function failed(where, what) {
    return new TypeError("Failed to execute '" + where + "': " + what);
  }
  // A BufferSource as a copy of its bytes.
  function bufferBytes(data, where) {
    if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
    throw failed(where, "parameter 2 is not of type '(ArrayBuffer or ArrayBufferView)'.");
  }
  // Web IDL's ToNumber: a Symbol or a BigInt throws a TypeError, an object's valueOf may throw.
  function toNumber(value) {
    return +value;
  }
  // An [EnforceRange] octet: NaN, the infinities and values outside 0..255 are a TypeError.
  function enforcedOctet(value, where) {
    var n = toNumber(value);
    if (!isFinite(n)) throw failed(where, 'Value is not of type \'octet\'.');
    n = Math.trunc(n);
    if (n < 0 || n > 255) throw failed(where, "Value is outside the 'octet' value range.");
    return n;
  }
  // An integer type without [EnforceRange], as Web IDL converts it: NaN and the infinities are 0,
  // other numbers are truncated and taken modulo 2^bits.
  function wrapped(value, bits) {
    var n = toNumber(value);
    if (!isFinite(n)) return 0;
    var m = Math.pow(2, bits);
    n = Math.trunc(n) % m;
    return n < 0 ? n + m : n + 0;
  }
  function isObject(value) {
    return value !== null && (typeof value === 'object' || typeof value === 'function');
  }
  function failure(e) {
    if (e && typeof e === 'object' && typeof e.name === 'string') {
      if (e.name === 'TypeError') return new TypeError(e.message);
      return new DOMException(String(e.message || ''), e.name);
    }
    return new DOMException(typeof e === 'string' ? e : 'The host did not answer.', 'NetworkError');
  }
  function error(name, message) {
    return name === 'TypeError' ? new TypeError(message) : new DOMException(message, name);
  }
  function rejected(name, message) {
    return Promise.reject(error(name, message));
  }
  // This page's name for itself: every call carries it, so the host can tell a page that has
  // been replaced from the window's current one.
  var SESSION = typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : String(Math.random()).slice(2) + String(Date.now());
  function call(op, args) {
    return invoke(PREFIX + op, Object.assign({ session: SESSION }, args)).then(null, function (e) { throw failure(e); });
  }
  // An operation that returns a promise: a wrong `this` and every error while its arguments are
  // converted reject the promise.
  // Its name and length are the operation's own, as Web IDL gives them (the count of required
  // arguments).
  function promising(name, length, body) {
    var fn = function () {
      try {
        return body.apply(this, arguments);
      } catch (e) {
        return Promise.reject(e);
      }
    };
    Object.defineProperty(fn, 'name', { value: name, configurable: true });
    Object.defineProperty(fn, 'length', { value: length, configurable: true });
    return fn;
  }
  function illegal(what) {
    return new TypeError('Illegal invocation: ' + what + ' called on an object that does not implement it.');
  }
  function needArguments(count, given, where) {
    if (given < count) throw failed(where, count + ' argument' + (count > 1 ? 's' : '') + ' required, but only ' + given + ' present.');
  }

  // Members of an interface's prototype as Web IDL defines them: accessors and operations
  // enumerable and configurable, operations writable, the tag not enumerable.
  function defineInterface(proto, tag, members) {
    Object.keys(members).forEach(function (name) {
      var m = members[name];
      if (typeof m === 'function') {
        Object.defineProperty(proto, name, { value: m, writable: true, enumerable: true, configurable: true });
      } else {
        Object.defineProperty(proto, name, { get: m.get, set: m.set, enumerable: true, configurable: true });
      }
    });
    Object.defineProperty(proto, Symbol.toStringTag, { value: tag, writable: false, enumerable: false, configurable: true });
  }
  // A getter named as Web IDL names it ("get vendorId"), checking its object.
  function getter(name, slots, read) {
    var fn = {
      ['get ' + name]: function () {
        var s = slots.get(this);
        if (!s) throw illegal("the '" + name + "' getter");
        return read(s);
      },
    }['get ' + name];
    return fn;
  }

  // An "on<type>" event handler attribute, as HTML defines it: any object is kept as set (a
  // non-callable one does nothing when the event comes), anything else is null. The handler runs
  // where it was first set among the listeners; set to null it leaves, and set again it joins
  // at the end. A handler that returns false cancels the event.
  function handlerAttribute(members, slots, type) {
    var handlers = new WeakMap();
    members['on' + type] = {
      get: { ['get on' + type]: function () {
        if (!slots.has(this)) throw illegal("the 'on" + type + "' getter");
        var h = handlers.get(this);
        return h ? h.value : null;
      } }['get on' + type],
      set: { ['set on' + type]: function (value) {
        if (!slots.has(this)) throw illegal("the 'on" + type + "' setter");
        var h = handlers.get(this);
        if (!h) handlers.set(this, (h = { value: null, listener: null }));
        h.value = isObject(value) ? value : null;
        if (h.value && !h.listener) {
          h.listener = function (event) {
            if (typeof h.value !== 'function') return;
            if (h.value.call(event.currentTarget, event) === false) event.preventDefault();
          };
          this.addEventListener(type, h.listener);
        } else if (!h.value && h.listener) {
          this.removeEventListener(type, h.listener);
          h.listener = null;
        }
      } }['set on' + type],
    };
  }

  // ------------------------------------------------------------ events

  var connectionEvents = new WeakMap();  // HIDConnectionEvent -> {device}
  var reportEvents = new WeakMap();  // HIDInputReportEvent -> {device, reportId, data}

  // A required member of an event's init dictionary, read after the EventInit members (which
  // Event's own constructor reads), in the order Web IDL reads them.
  function required(init, name, where) {
    var value = isObject(init) ? init[name] : undefined;
    if (value === undefined) throw new TypeError("Failed to construct '" + where + "': required member " + name + ' is undefined.');
    return value;
  }
  function deviceMember(init, where) {
    var device = required(init, 'device', where);
    if (!devicesState.has(device)) throw new TypeError("Failed to construct '" + where + "': member device is not of type 'HIDDevice'.");
    return device;
  }

  class HIDConnectionEvent extends Event {
    constructor(type, eventInitDict) {
      if (arguments.length < 2) throw new TypeError("Failed to construct 'HIDConnectionEvent': 2 arguments required, but only " + arguments.length + ' present.');
      super(type, eventInitDict);
      connectionEvents.set(this, { device: deviceMember(eventInitDict, 'HIDConnectionEvent') });
    }
  }
  defineInterface(HIDConnectionEvent.prototype, 'HIDConnectionEvent', {
    device: { get: getter('device', connectionEvents, function (s) { return s.device; }) },
  });

  class HIDInputReportEvent extends Event {
    constructor(type, eventInitDict) {
      if (arguments.length < 2) throw new TypeError("Failed to construct 'HIDInputReportEvent': 2 arguments required, but only " + arguments.length + ' present.');
      super(type, eventInitDict);
      var where = 'HIDInputReportEvent';
      var data = required(eventInitDict, 'data', where);
      if (!(data instanceof DataView)) throw new TypeError("Failed to construct '" + where + "': member data is not of type 'DataView'.");
      var device = deviceMember(eventInitDict, where);
      var reportId = wrapped(required(eventInitDict, 'reportId', where), 8);
      reportEvents.set(this, { device: device, reportId: reportId, data: data });
    }
  }
  defineInterface(HIDInputReportEvent.prototype, 'HIDInputReportEvent', {
    device: { get: getter('device', reportEvents, function (s) { return s.device; }) },
    reportId: { get: getter('reportId', reportEvents, function (s) { return s.reportId; }) },
    data: { get: getter('data', reportEvents, function (s) { return s.data; }) },
  });

  // ------------------------------------------------------------ devices

  // HIDDevice -> its state: the host's id, the standard's [[state]] ("closed", "opening",
  // "opened", "closing", "forgetting", "forgotten"), whether the host holds it open, whether the
  // interface has gone, its calls under way (close and forget abort them).
  var devicesState = new WeakMap();
  var devices = new Map();  // the host's interface id -> HIDDevice, forgotten ones included

  // The standard's HIDCollectionInfo records, frozen, members in dictionary (lexicographic) order.
  // The host sends each report item once, in the itemTable of its top-level collection; a report
  // names its items by their index there, so an item inside nested collections is one object.
  function freezeCollections(list) {
    function freezeItem(raw) {
      var item = {};
      Object.keys(raw).sort().forEach(function (key) {
        item[key] = Array.isArray(raw[key]) ? Object.freeze(raw[key].slice()) : raw[key];
      });
      return Object.freeze(item);
    }
    function freezeReports(reports, table) {
      return Object.freeze((reports || []).map(function (r) {
        return Object.freeze({
          items: Object.freeze((r.items || []).map(function (i) { return table[i]; })),
          reportId: r.reportId,
        });
      }));
    }
    function freezeTree(collections, table) {
      return Object.freeze((collections || []).map(function (c) {
        return Object.freeze({
          children: freezeTree(c.children, table),
          featureReports: freezeReports(c.featureReports, table),
          inputReports: freezeReports(c.inputReports, table),
          outputReports: freezeReports(c.outputReports, table),
          type: c.type,
          usage: c.usage,
          usagePage: c.usagePage,
        });
      }));
    }
    return Object.freeze((list || []).map(function (top) {
      return freezeTree([top], (top.itemTable || []).map(freezeItem))[0];
    }));
  }

  class HIDDevice extends EventTarget {
    constructor(key, info) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
      devicesState.set(this, {
        id: info.id,
        vendorId: info.vendorId,
        productId: info.productId,
        productName: info.productName,
        collections: freezeCollections(info.collections),
        numbered: !!info.usesReportIds,
        state: 'closed',
        hostOpen: false,
        opening: null,
        gone: false,
        pending: new Set(),
      });
    }
  }

  // Settles like `promise` unless close() or forget() aborts it first.
  function tracked(s, promise) {
    return new Promise(function (resolve, reject) {
      var entry = { reject: reject };
      s.pending.add(entry);
      promise.then(function (v) {
        if (s.pending.delete(entry)) resolve(v);
      }, function (e) {
        if (s.pending.delete(entry)) reject(e);
      });
    });
  }
  function abortPending(s, why) {
    var list = Array.from(s.pending);
    s.pending.clear();
    list.forEach(function (entry) { entry.reject(new DOMException(why, 'AbortError')); });
  }
  function stateOf(device, what) {
    var s = devicesState.get(device);
    if (!s) throw illegal("'HIDDevice." + what + "'");
    return s;
  }

  function open() {
    var s = stateOf(this, 'open');
    if (s.state !== 'closed') {
      return rejected('InvalidStateError', s.state === 'forgotten' || s.state === 'forgetting'
        ? 'The device has been forgotten.' : s.state === 'opened' ? 'The device is already open.' : 'The device is being opened or closed.');
    }
    if (s.gone) return rejected('NotFoundError', 'The device is not connected.');
    s.state = 'opening';
    s.opening = call('open', { id: s.id }).then(function () {
      s.hostOpen = true;
      if (s.state === 'opening') s.state = 'opened';
    }, function (e) {
      if (s.state === 'opening') s.state = 'closed';
      throw e;
    });
    return s.opening;
  }

  function close() {
    var s = stateOf(this, 'close');
    if (s.state === 'forgotten' || s.state === 'forgetting') return rejected('InvalidStateError', 'The device has been forgotten.');
    var opening = s.state === 'opening' ? s.opening : null;
    s.state = 'closing';
    abortPending(s, 'The device was closed.');
    // An open under way is let finish first: the host closes only what it has opened.
    return Promise.resolve(opening).then(null, function () {}).then(function () {
      if (!s.hostOpen) return;
      s.hostOpen = false;
      return call('close', { id: s.id });
    }).then(function () {
      if (s.state === 'closing') s.state = 'closed';
    });
  }

  // The grant covers every interface of the physical device: the host names each one it
  // revoked, and each is forgotten for the page too.
  function forget() {
    var s = stateOf(this, 'forget');
    var before = s.state;
    s.state = 'forgetting';
    abortPending(s, 'The device was forgotten.');
    return call('forget', { id: s.id }).then(function (revoked) {
      (Array.isArray(revoked) ? revoked : []).forEach(function (id) {
        var other = devices.get(id);
        var os = other && devicesState.get(other);
        if (!os) return;
        os.state = 'forgotten';
        os.hostOpen = false;
        abortPending(os, 'The device was forgotten.');
      });
      s.state = 'forgotten';
      s.hostOpen = false;
    }, function (e) {
      if (s.state === 'forgetting') s.state = before === 'opened' && s.hostOpen ? 'opened' : 'closed';
      throw e;
    });
  }

  // The checks every report call makes, in the standard's order: the device must be open, and
  // the report id must be 0 exactly when the interface numbers no reports.
  function reportCall(device, what, args, count) {
    var s = stateOf(device, what);
    var where = what + "' on 'HIDDevice";
    needArguments(count, args.length, where);
    return { s: s, id: enforcedOctet(args[0], where), where: where };
  }
  function reportRefusal(c) {
    if (c.s.state !== 'opened') return rejected('InvalidStateError', 'The device must be opened first.');
    if ((c.id === 0) === c.s.numbered) {
      return rejected('TypeError', c.s.numbered
        ? 'The device numbers its reports: report id 0 is not one of them.'
        : 'The device does not use report ids: the report id must be 0, not ' + c.id + '.');
    }
    return null;
  }

  function send(device, op, what, args) {
    var c = reportCall(device, what, args, 2);
    var bytes = bufferBytes(args[1], c.where);
    var refusal = reportRefusal(c);
    if (refusal) return refusal;
    return tracked(c.s, call(op, { id: c.s.id, reportId: c.id, data: hexOf(bytes) }).then(function () {}));
  }
  function sendReport(reportId, data) {
    return send(this, 'send_report', 'sendReport', arguments);
  }
  function sendFeatureReport(reportId, data) {
    return send(this, 'send_feature_report', 'sendFeatureReport', arguments);
  }
  function receiveFeatureReport(reportId) {
    var c = reportCall(this, 'receiveFeatureReport', arguments, 1);
    var refusal = reportRefusal(c);
    if (refusal) return refusal;
    return tracked(c.s, call('receive_feature_report', { id: c.s.id, reportId: c.id }).then(function (hex) {
      return new DataView(bytesOf(String(hex)).buffer);
    }));
  }

  var deviceMembers = {};
  handlerAttribute(deviceMembers, devicesState, 'inputreport');
  Object.assign(deviceMembers, {
    opened: { get: getter('opened', devicesState, function (s) { return s.state === 'opened'; }) },
    vendorId: { get: getter('vendorId', devicesState, function (s) { return s.vendorId; }) },
    productId: { get: getter('productId', devicesState, function (s) { return s.productId; }) },
    productName: { get: getter('productName', devicesState, function (s) { return s.productName; }) },
    collections: { get: getter('collections', devicesState, function (s) { return s.collections; }) },
    open: promising('open', 0, open),
    close: promising('close', 0, close),
    forget: promising('forget', 0, forget),
    sendReport: promising('sendReport', 2, sendReport),
    sendFeatureReport: promising('sendFeatureReport', 2, sendFeatureReport),
    receiveFeatureReport: promising('receiveFeatureReport', 1, receiveFeatureReport),
  });
  defineInterface(HIDDevice.prototype, 'HIDDevice', deviceMembers);

  // The page's object of a host interface: the same one for as long as the interface stays,
  // also across a forget and a new grant (it comes back closed).
  // The host sends a device's whole record the first time it names the device to this page, and
  // later its id alone: the page goes on with the object it made. An id alone for a device the
  // page no longer holds (its disconnect came first) names nothing.
  function deviceOf(info) {
    var d = devices.get(info.id);
    if (!d) {
      if (!info.collections) return null;
      d = new HIDDevice(KEY, info);
      devices.set(info.id, d);
    }
    var s = devicesState.get(d);
    if (s.state === 'forgotten') s.state = 'closed';
    return d;
  }
  function listed(list) {
    return (list || []).map(deviceOf).filter(function (d) {
      if (!d) return false;
      var st = devicesState.get(d).state;
      return st !== 'forgetting' && st !== 'forgotten';
    });
  }

  // ------------------------------------------------------------ navigator.hid

  // Whether the page is handling a user's input event now: from a trusted press or click until
  // the task that dispatches it ends (its promise jobs included). A call made later, from a timer,
  // a device event or an answer of the host, is not the user's asking, however recent the input.
  // A chooser takes the input: one input opens at most one chooser. The host checks on its own
  // that it saw the input.
  // The window ends when the event has gone through the page (its last listener, on the window,
  // as it bubbles), or at the latest when the host's next answers or the next timer run.
  var handlingInput = false;
  var inputEnds = null;
  function endInput() { handlingInput = false; }
  ['keydown', 'keyup', 'mousedown', 'mouseup', 'pointerdown', 'pointerup', 'click', 'touchend'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted) return;
      handlingInput = true;
      if (inputEnds === null) inputEnds = setTimeout(function () { handlingInput = false; inputEnds = null; }, 0);
    }, true);
    window.addEventListener(type, function (e) { if (e.isTrusted) endInput(); }, false);
  });
  answersCome(endInput);
  function takeGesture() {
    var had = handlingInput;
    handlingInput = false;
    return had;
  }

  // HIDDeviceRequestOptions and its HIDDeviceFilter lists as Web IDL converts them: members read
  // in lexicographic order, each once; a sequence through its iterator.
  var WHERE_REQUEST = "requestDevice' on 'HID";
  var FILTER_MEMBERS = [['productId', 16], ['usage', 16], ['usagePage', 16], ['vendorId', 32]];
  function filterList(value, name) {
    if (!isObject(value)) throw failed(WHERE_REQUEST, "The provided value for '" + name + "' cannot be converted to a sequence.");
    var iterator = value[Symbol.iterator];
    if (iterator === undefined || iterator === null) throw failed(WHERE_REQUEST, "The object for '" + name + "' must have a callable @@iterator property.");
    if (typeof iterator !== 'function') throw failed(WHERE_REQUEST, "The object for '" + name + "' must have a callable @@iterator property.");
    var out = [];
    var it = iterator.call(value);
    if (!isObject(it)) throw failed(WHERE_REQUEST, "The iterator of '" + name + "' is not an object.");
    var next = it.next;
    for (;;) {
      var step = next.call(it);
      if (!isObject(step)) throw failed(WHERE_REQUEST, "The iterator of '" + name + "' gave a result that is not an object.");
      if (step.done) return out;
      var f = step.value;
      if (f !== undefined && f !== null && !isObject(f)) throw failed(WHERE_REQUEST, "A member of '" + name + "' is not of type 'HIDDeviceFilter'.");
      var filter = {};
      FILTER_MEMBERS.forEach(function (m) {
        var v = f === undefined || f === null ? undefined : f[m[0]];
        if (v !== undefined) filter[m[0]] = wrapped(v, m[1]);
      });
      out.push(filter);
    }
  }
  function requestOptions(options) {
    if (options !== undefined && options !== null && !isObject(options))
      throw failed(WHERE_REQUEST, "parameter 1 is not of type 'HIDDeviceRequestOptions'.");
    var exclusion = isObject(options) ? options.exclusionFilters : undefined;
    var result = {};
    if (exclusion !== undefined) result.exclusionFilters = filterList(exclusion, 'exclusionFilters');
    var filters = isObject(options) ? options.filters : undefined;
    if (filters === undefined) throw failed(WHERE_REQUEST, 'required member filters is undefined.');
    result.filters = filterList(filters, 'filters');
    return result;
  }
  // The standard's "valid filter": not empty, no productId without a vendorId, no usage without a
  // usagePage; an error text, or nothing.
  function invalidFilter(f) {
    if (!Object.keys(f).length) return 'A filter must name at least one of vendorId, productId, usagePage and usage.';
    if ('productId' in f && !('vendorId' in f)) return 'A filter containing a productId must also contain a vendorId.';
    if ('usage' in f && !('usagePage' in f)) return 'A filter containing a usage must also contain a usagePage.';
    return '';
  }

  var hidState = new WeakMap();  // HID -> {}

  class HID extends EventTarget {
    constructor(key) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
      hidState.set(this, {});
    }
  }

  function getDevices() {
    if (!hidState.has(this)) throw illegal("'HID.getDevices'");
    return call('get_devices').then(listed);
  }

  // The standard's order: the options as Web IDL reads them, then the user's input
  // (SecurityError), then the filters' validity (TypeError). Only a call that asks the host for
  // a chooser takes the input.
  function requestDevice(options) {
    if (!hidState.has(this)) throw illegal("'HID.requestDevice'");
    needArguments(1, arguments.length, WHERE_REQUEST);
    var o = requestOptions(options);
    var fail = "Failed to execute 'requestDevice' on 'HID': ";
    if (!handlingInput) return rejected('SecurityError', fail + 'Must be handling a user gesture to show a permission request.');
    for (var i = 0; i < o.filters.length; i++) {
      var why = invalidFilter(o.filters[i]);
      if (why) return rejected('TypeError', fail + why);
    }
    if (o.exclusionFilters) {
      if (!o.exclusionFilters.length) return rejected('TypeError', fail + "'exclusionFilters', if present, must not be empty.");
      for (var j = 0; j < o.exclusionFilters.length; j++) {
        var whyNot = invalidFilter(o.exclusionFilters[j]);
        if (whyNot) return rejected('TypeError', fail + whyNot);
      }
    }
    if (!takeGesture()) return rejected('SecurityError', fail + 'Must be handling a user gesture to show a permission request.');
    return call('request_device', o).then(listed);
  }

  var hidMembers = {};
  handlerAttribute(hidMembers, hidState, 'connect');
  handlerAttribute(hidMembers, hidState, 'disconnect');
  hidMembers.getDevices = promising('getDevices', 0, getDevices);
  hidMembers.requestDevice = promising('requestDevice', 1, requestDevice);
  defineInterface(HID.prototype, 'HID', hidMembers);

  var hid = new HID(KEY);

  function deliver(event) {
    if (event.type === 'input') {
      var target = devices.get(event.id);
      if (!target || devicesState.get(target).state !== 'opened') return;
      target.dispatchEvent(new HIDInputReportEvent('inputreport', { device: target, reportId: event.reportId, data: new DataView(bytesOf(event.data).buffer) }));
    } else if (event.type === 'connect') {
      hid.dispatchEvent(new HIDConnectionEvent('connect', { device: deviceOf(event.device) }));
    } else if (event.type === 'disconnect') {
      var gone = devices.get(event.id);
      if (!gone) return;
      var s = devicesState.get(gone);
      s.gone = true;
      s.hostOpen = false;
      if (s.state !== 'forgetting' && s.state !== 'forgotten') s.state = 'closed';
      devices.delete(event.id);
      hid.dispatchEvent(new HIDConnectionEvent('disconnect', { device: gone }));
    }
  }

  // The next poll goes out before this batch is dispatched, so the host can answer it at once.
  function poll() {
    invoke(PREFIX + 'events', { session: SESSION }).then(function (reply) {
      if (!reply || reply.ended) return;
      poll();
      var list = reply.events || [];
      for (var i = 0; i < list.length; i++) deliver(list[i]);
    }, function (e) {
      console.warn('WebHID events stopped:', e);
    });
  }
  invoke(PREFIX + 'session', { session: SESSION }).then(function () { poll(); }, function (e) {
    console.warn('WebHID is not available:', e);
  });

  // Interfaces without a constructor of their own take no arguments.
  Object.defineProperty(HID, 'length', { value: 0, configurable: true });
  Object.defineProperty(HIDDevice, 'length', { value: 0, configurable: true });
  var hidden = { configurable: true, enumerable: false, writable: true };
  [['HID', HID], ['HIDDevice', HIDDevice], ['HIDConnectionEvent', HIDConnectionEvent], ['HIDInputReportEvent', HIDInputReportEvent]]
    .forEach(function (pair) { Object.defineProperty(window, pair[0], Object.assign({ value: pair[1] }, hidden)); });
  Object.defineProperty(Navigator.prototype, 'hid', {
    configurable: true,
    enumerable: true,
    get: { 'get hid': function () {
      if (!(this instanceof Navigator)) throw illegal("the 'hid' getter");
      return hid;
    } }['get hid'],
  });
})();
