// The page's Web MIDI, over the host's MIDI port bridge. The access object is handed
// out once the first port list has arrived; when none arrives within 10 s of the page
// loading, or the host reports that the system has no MIDI at all, every request fails
// until the page is loaded again. System Exclusive is always on.
(function () {
  'use strict';
  var host = window.__TAMBLEWICK_HOST__;
  if (!host || window.__TAMBLEWICK_MIDI__) return;
  var START_TIMEOUT_MS = 10000;
  var FAILED = 'Failed to initialise WebMIDI';
  var UNAVAILABLE = 'MIDI is not available on this system';

  var access = null;
  var failed = null; // the reason every request fails, once one does
  var waiting = [];
  var inputs = new Map();
  var outputs = new Map();

  // Native time stamps are ms since 1970; the page's are on its performance clock.
  function toPageTime(epochMs) {
    return epochMs - performance.timeOrigin;
  }

  function makeEvent(type, fields) {
    var event = new Event(type);
    Object.keys(fields).forEach(function (key) {
      Object.defineProperty(event, key, { value: fields[key], enumerable: true });
    });
    return event;
  }

  function withHandler(target, type) {
    var current = null;
    Object.defineProperty(target, 'on' + type, {
      get: function () {
        return current;
      },
      set: function (handler) {
        if (current) target.removeEventListener(type, current);
        current = typeof handler === 'function' ? handler : null;
        if (current) target.addEventListener(type, current);
      },
    });
  }

  function statechange(port) {
    var event = makeEvent('statechange', { port: port });
    port.dispatchEvent(event);
    if (access) access.dispatchEvent(makeEvent('statechange', { port: port }));
  }

  function MIDIPort(type, info) {
    var self = new EventTarget();
    self.id = info.id;
    self.name = info.name;
    self.manufacturer = undefined;
    self.version = undefined;
    self.type = type;
    self.state = 'connected';
    self.connection = 'closed';
    withHandler(self, 'statechange');
    var opening = null;
    var command = type === 'input' ? 'input' : 'output';
    self.open = function () {
      if (self.state === 'disconnected') return Promise.reject(new DOMException('Port is disconnected', 'InvalidAccessError'));
      if (self.connection === 'open') return Promise.resolve(self);
      if (!opening) {
        opening = host.invoke('plugin:midi|open_' + command, { id: self.id }).then(
          function () {
            opening = null;
            self.connection = 'open';
            statechange(self);
            return self;
          },
          function (error) {
            opening = null;
            throw error;
          },
        );
      }
      return opening;
    };
    self.close = function () {
      if (self.connection === 'closed') return Promise.resolve(self);
      return host.invoke('plugin:midi|close_' + command, { id: self.id }).then(function () {
        self.connection = 'closed';
        statechange(self);
        return self;
      });
    };
    return self;
  }

  function MIDIInput(info) {
    var self = MIDIPort('input', info);
    var add = self.addEventListener.bind(self);
    // An input opens as soon as anyone listens for its messages.
    self.addEventListener = function (type, listener, options) {
      add(type, listener, options);
      if (type === 'midimessage') self.open().catch(function () {});
    };
    withHandler(self, 'midimessage');
    return self;
  }

  function MIDIOutput(info) {
    var self = MIDIPort('output', info);
    var chain = Promise.resolve();
    var held = 0; // sends waiting behind the port's opening
    function report(error) {
      console.error('[MIDI] send failed:', error);
    }
    self.send = function (data, timestamp) {
      if (self.state === 'disconnected') throw new DOMException('MIDIOutput is disconnected', 'InvalidStateError');
      var bytes = Array.prototype.slice.call(data).map(function (value) {
        var n = Number(value);
        if (!(n >= 0 && n <= 255 && Math.floor(n) === n)) throw new TypeError('MIDI data must be bytes');
        return n;
      });
      var args = { id: self.id, data: bytes };
      if (typeof timestamp === 'number' && timestamp > 0) args.timestamp = performance.timeOrigin + timestamp;
      // An open port with nothing held back sends in this very task: behind promise steps the
      // message would wait for whatever the page does next (a first render can take tens of ms)
      // while a timer-driven note-off would not.
      if (self.connection === 'open' && held === 0) {
        host.invoke('plugin:midi|output_send', args).catch(report);
        return;
      }
      // Otherwise queued in order; a closed port is opened first.
      held++;
      chain = chain
        .then(function () {
          return self.connection === 'open' ? null : self.open();
        })
        .then(
          function () {
            held--;
            return host.invoke('plugin:midi|output_send', args);
          },
          function (error) {
            held--;
            throw error;
          },
        )
        .catch(report);
    };
    self.clear = function () {};
    return self;
  }

  function applyPorts(map, list, make) {
    var seen = new Set();
    (list || []).forEach(function (info) {
      seen.add(info.id);
      if (!map.has(info.id)) {
        var port = make(info);
        map.set(info.id, port);
        statechange(port);
      }
    });
    Array.from(map.keys()).forEach(function (id) {
      if (seen.has(id)) return;
      var port = map.get(id);
      map.delete(id);
      port.state = 'disconnected';
      port.connection = 'closed';
      statechange(port);
    });
  }

  function makeAccess() {
    var self = new EventTarget();
    self.inputs = inputs;
    self.outputs = outputs;
    self.sysexEnabled = true;
    withHandler(self, 'statechange');
    return self;
  }

  // A system without MIDI fails the way Web MIDI says it should: NotSupportedError.
  function failure(message) {
    return message === UNAVAILABLE ? new DOMException(message, 'NotSupportedError') : new Error(message);
  }

  function failAll(message) {
    failed = message;
    waiting.splice(0).forEach(function (w) {
      w.reject(failure(message));
    });
  }

  host.listen('midi://ports', function (event) {
    if (failed) return;
    var payload = event.payload || {};
    if (payload.available === false && !access) {
      failAll(UNAVAILABLE);
      return;
    }
    if (!access) access = makeAccess();
    applyPorts(inputs, payload.inputs, MIDIInput);
    applyPorts(outputs, payload.outputs, MIDIOutput);
    waiting.splice(0).forEach(function (w) {
      w.resolve(access);
    });
  });

  host.listen('midi://message', function (event) {
    var payload = event.payload || {};
    var input = inputs.get(payload.id);
    if (!input || input.connection !== 'open') return;
    var data = new Uint8Array(payload.data || []);
    input.dispatchEvent(makeEvent('midimessage', { data: data, receivedTime: toPageTime(payload.timestamp) }));
  });

  setTimeout(function () {
    if (access || failed) return;
    failAll(FAILED);
  }, START_TIMEOUT_MS);

  function requestMIDIAccess() {
    return new Promise(function (resolve, reject) {
      if (failed) reject(failure(failed));
      else if (access) resolve(access);
      else waiting.push({ resolve: resolve, reject: reject });
    });
  }

  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', {
    value: requestMIDIAccess,
    writable: true,
    configurable: true,
  });
  Object.defineProperty(window, '__TAMBLEWICK_MIDI__', { value: true, configurable: true });
})();
