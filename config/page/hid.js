// navigator.hid for the application's own pages in the window "main": the standard WebHID
// objects (HID, HIDDevice, the connection and input-report events) over the host's invoke
// channel. The host owns the devices, the chooser and the grants, and checks every call; this
// script turns its answers into promises, DOMExceptions and events. Device events come through
// one long poll per page and are dispatched in the order the host saw them.
(function () {
  'use strict';
  // Only the application's own pages (the host's origin, served from its compiled-in files).
  var APP_ORIGIN = 'vornax://localhost';
  var internals = window.__APP_HOST_INTERNALS__;
  if (!internals || window.top !== window || location.origin !== APP_ORIGIN || 'hid' in navigator) return;
  // The lane of WebHID's commands: this script takes it before any script of the page runs, so
  // only navigator.hid itself can speak for the page's session.
  var invoke = internals.takeHidLane();
  if (!invoke) return;
  var PREFIX = 'webhid|';
  var KEY = {};  // only this script may make device and event objects

  // ------------------------------------------------------------ bytes and errors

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
  // A BufferSource as a copy of its bytes.
  function bufferBytes(data, what) {
    if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
    throw new TypeError("Failed to execute '" + what + "' on 'HIDDevice': parameter 2 is not of type 'BufferSource'.");
  }
  function octet(value, what) {
    var n = Number(value);
    if (!isFinite(n) || Math.trunc(n) < 0 || Math.trunc(n) > 255)
      throw new TypeError("Failed to execute '" + what + "' on 'HIDDevice': Value is outside the 'octet' value range.");
    return Math.trunc(n);
  }
  // A dictionary member of type unsigned short, converted as Web IDL does: NaN and infinities are
  // 0, other numbers are truncated and taken modulo 2^16 (a value that cannot be read throws).
  function unsignedShort(value) {
    var n = Number(value);
    if (!isFinite(n)) return 0;
    n = Math.trunc(n) % 65536;
    return n < 0 ? n + 65536 : n;
  }
  function failure(e) {
    if (e && typeof e === 'object' && typeof e.name === 'string') {
      if (e.name === 'TypeError') return new TypeError(e.message);
      return new DOMException(String(e.message || ''), e.name);
    }
    return new DOMException(typeof e === 'string' ? e : 'The host did not answer.', 'NetworkError');
  }
  // This page's name for itself: every call carries it, so the host can tell a page that has
  // been replaced from the window's current one.
  var SESSION = typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : String(Math.random()).slice(2) + String(Date.now());
  function call(op, args) {
    return invoke(PREFIX + op, Object.assign({ session: SESSION }, args)).then(null, function (e) { throw failure(e); });
  }
  function rejected(name, message) {
    return Promise.reject(name === 'TypeError' ? new TypeError(message) : new DOMException(message, name));
  }

  // An "on<type>" attribute: the handler runs where it was first set among the listeners.
  function handlerAttribute(proto, type) {
    var slots = new WeakMap();
    Object.defineProperty(proto, 'on' + type, {
      configurable: true,
      enumerable: true,
      get: function () {
        var slot = slots.get(this);
        return slot ? slot.fn : null;
      },
      set: function (fn) {
        var slot = slots.get(this);
        if (!slot) slots.set(this, (slot = { fn: null, listener: null }));
        slot.fn = typeof fn === 'function' ? fn : null;
        if (slot.fn && !slot.listener) {
          var target = this;
          slot.listener = function (event) {
            if (slot.fn) slot.fn.call(target, event);
          };
          this.addEventListener(type, slot.listener);
        } else if (!slot.fn && slot.listener) {
          this.removeEventListener(type, slot.listener);
          slot.listener = null;
        }
      },
    });
  }

  // ------------------------------------------------------------ events

  class HIDConnectionEvent extends Event {
    constructor(type, init) {
      super(type, init);
      if (!init || !(init.device instanceof HIDDevice))
        throw new TypeError("Failed to construct 'HIDConnectionEvent': required member device is undefined.");
      this._device = init.device;
    }
    get device() { return this._device; }
  }

  class HIDInputReportEvent extends Event {
    constructor(key, type, device, reportId, data) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super(type);
      this._device = device;
      this._reportId = reportId;
      this._data = data;
    }
    get device() { return this._device; }
    get reportId() { return this._reportId; }
    get data() { return this._data; }
  }

  // ------------------------------------------------------------ devices

  var state = new WeakMap();  // HIDDevice -> {id, opened, gone}
  var devices = new Map();  // the host's interface id -> HIDDevice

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
      state.set(this, { id: info.id, opened: false, opening: false, gone: false });
      this._vendorId = info.vendorId;
      this._productId = info.productId;
      this._productName = info.productName;
      this._collections = freezeCollections(info.collections);
    }
    get opened() { return state.get(this).opened; }
    get vendorId() { return this._vendorId; }
    get productId() { return this._productId; }
    get productName() { return this._productName; }
    get collections() { return this._collections; }

    open() {
      var s = state.get(this);
      if (s.gone) return rejected('NotFoundError', 'The device is not connected.');
      if (s.opened) return rejected('InvalidStateError', 'The device is already open.');
      if (s.opening) return rejected('InvalidStateError', 'The device is already being opened.');
      s.opening = true;
      return call('open', { id: s.id }).then(
        function () {
          s.opening = false;
          if (!s.gone) s.opened = true;
        },
        function (e) {
          s.opening = false;
          throw e;
        });
    }

    close() {
      var s = state.get(this);
      if (s.gone || !s.opened) {
        s.opened = false;
        return Promise.resolve();
      }
      return call('close', { id: s.id }).then(function () { s.opened = false; });
    }

    // The grant covers every interface of the physical device: each one the host no longer
    // lists is gone for the page too.
    forget() {
      var s = state.get(this);
      return call('forget', { id: s.id })
        .then(function () { return call('get_devices'); })
        .then(function (list) {
          var kept = new Set((list || []).map(function (info) { return info.id; }));
          kept.delete(s.id);
          devices.forEach(function (d, id) {
            if (kept.has(id)) return;
            var ds = state.get(d);
            ds.opened = false;
            ds.gone = true;
            devices.delete(id);
          });
          s.opened = false;
          s.gone = true;
        });
    }

    sendReport(reportId, data) {
      return send(this, 'send_report', 'sendReport', reportId, data);
    }

    sendFeatureReport(reportId, data) {
      return send(this, 'send_feature_report', 'sendFeatureReport', reportId, data);
    }

    receiveFeatureReport(reportId) {
      var s = state.get(this);
      var id;
      try {
        id = octet(reportId, 'receiveFeatureReport');
      } catch (e) {
        return Promise.reject(e);
      }
      if (s.gone) return rejected('NotFoundError', 'The device is not connected.');
      if (!s.opened) return rejected('InvalidStateError', 'The device must be opened first.');
      return call('receive_feature_report', { id: s.id, reportId: id }).then(function (hex) {
        return new DataView(bytesOf(String(hex)).buffer);
      });
    }
  }
  handlerAttribute(HIDDevice.prototype, 'inputreport');

  function send(device, op, what, reportId, data) {
    var s = state.get(device);
    var id, bytes;
    try {
      id = octet(reportId, what);
      bytes = bufferBytes(data, what);
    } catch (e) {
      return Promise.reject(e);
    }
    if (s.gone) return rejected('NotFoundError', 'The device is not connected.');
    if (!s.opened) return rejected('InvalidStateError', 'The device must be opened first.');
    return call(op, { id: s.id, reportId: id, data: hexOf(bytes) }).then(function () {});
  }

  // The page's object of a host interface: the same one for as long as the interface stays.
  function deviceOf(info) {
    var d = devices.get(info.id);
    if (!d) {
      d = new HIDDevice(KEY, info);
      devices.set(info.id, d);
    }
    return d;
  }

  // ------------------------------------------------------------ navigator.hid

  // Whether the page is handling a user's input event now: from a trusted press or click until
  // the task that dispatches it ends (its promise jobs included). A call made later, from a timer,
  // a device event or an answer of the host, is not the user's asking, however recent the input.
  // A chooser takes the input: one input opens at most one chooser. The host checks on its own
  // that it saw the input.
  var handlingInput = false;
  var inputEnds = null;
  ['keydown', 'keyup', 'mousedown', 'mouseup', 'pointerdown', 'pointerup', 'click', 'touchend'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted) return;
      handlingInput = true;
      if (inputEnds === null) inputEnds = setTimeout(function () { handlingInput = false; inputEnds = null; }, 0);
    }, true);
  });
  function takeGesture() {
    var had = handlingInput;
    handlingInput = false;
    return had;
  }

  class HID extends EventTarget {
    constructor(key) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
    }

    getDevices() {
      return call('get_devices').then(function (list) { return (list || []).map(deviceOf); });
    }

    requestDevice(options) {
      var fail = "Failed to execute 'requestDevice' on 'HID': ";
      if (!options || !Array.isArray(options.filters)) return rejected('TypeError', fail + 'required member filters is undefined.');
      if (!takeGesture()) return rejected('SecurityError', fail + 'Must be handling a user gesture to show a permission request.');
      var filters = [];
      for (var i = 0; i < options.filters.length; i++) {
        var f = options.filters[i] || {};
        if (f.usage !== undefined && f.usagePage === undefined) return rejected('TypeError', fail + 'A filter containing a usage must also contain a usagePage.');
        if (f.productId !== undefined && f.vendorId === undefined) return rejected('TypeError', fail + 'A filter containing a productId must also contain a vendorId.');
        var clean = {};
        ['vendorId', 'productId', 'usagePage', 'usage'].forEach(function (k) {
          if (f[k] !== undefined) clean[k] = unsignedShort(f[k]);
        });
        filters.push(clean);
      }
      return call('request_device', { filters: filters }).then(function (list) { return (list || []).map(deviceOf); });
    }
  }
  handlerAttribute(HID.prototype, 'connect');
  handlerAttribute(HID.prototype, 'disconnect');

  var hid = new HID(KEY);

  function deliver(event) {
    if (event.type === 'input') {
      var target = devices.get(event.id);
      if (!target || !state.get(target).opened) return;
      target.dispatchEvent(new HIDInputReportEvent(KEY, 'inputreport', target, event.reportId, new DataView(bytesOf(event.data).buffer)));
    } else if (event.type === 'connect') {
      hid.dispatchEvent(new HIDConnectionEvent('connect', { device: deviceOf(event.device) }));
    } else if (event.type === 'disconnect') {
      var gone = devices.get(event.id);
      if (!gone) return;
      var s = state.get(gone);
      s.gone = true;
      s.opened = false;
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

  var hidden = { configurable: true, enumerable: false, writable: true };
  [['HID', HID], ['HIDDevice', HIDDevice], ['HIDConnectionEvent', HIDConnectionEvent], ['HIDInputReportEvent', HIDInputReportEvent]]
    .forEach(function (pair) { Object.defineProperty(window, pair[0], Object.assign({ value: pair[1] }, hidden)); });
  Object.defineProperty(Navigator.prototype, 'hid', { configurable: true, enumerable: true, get: function () { return hid; } });
})();
