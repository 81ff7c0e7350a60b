// Injected before any page script: the page's one way to call native commands and
// hear native events. Calls made before the channel is up wait for it.
(function () {
  'use strict';
  if (window.__TAMBLEWICK_HOST__) return;
  var nextId = 1;
  var pending = new Map();
  var listeners = new Map();
  var queue = [];
  var bridge = null;

  function deliver(id, ok, payloadJson) {
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    var payload;
    try {
      payload = payloadJson === '' ? null : JSON.parse(payloadJson);
    } catch (e) {
      payload = payloadJson;
    }
    if (ok) entry.resolve(payload);
    else entry.reject(payload);
  }

  function dispatchEvent(name, payloadJson) {
    var handlers = listeners.get(name);
    if (!handlers) return;
    var payload = null;
    try {
      payload = JSON.parse(payloadJson);
    } catch (e) {
      payload = payloadJson;
    }
    Array.from(handlers).forEach(function (handler) {
      try {
        handler({ event: name, payload: payload });
      } catch (e) {
        console.error('[host] event handler failed:', e);
      }
    });
  }

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.bridge;
    bridge.reply.connect(deliver);
    bridge.event.connect(dispatchEvent);
    // First: the host then answers this page only, never an earlier page's calls.
    bridge.ready();
    queue.splice(0).forEach(function (send) {
      send();
    });
  });

  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      var json;
      try {
        json = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        pending.delete(id);
        reject(String(e));
        return;
      }
      var send = function () {
        bridge.invoke(id, String(name), json);
      };
      if (bridge) send();
      else queue.push(send);
    });
  }

  function listen(name, handler) {
    var handlers = listeners.get(name);
    if (!handlers) {
      handlers = new Set();
      listeners.set(name, handlers);
    }
    var wrapped = function (e) {
      handler(e);
    };
    handlers.add(wrapped);
    return function unlisten() {
      handlers.delete(wrapped);
    };
  }

  Object.defineProperty(window, '__TAMBLEWICK_HOST__', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false,
    configurable: false,
  });
})();
