// A turn for the page's other tasks between slices of long work: a message, which is not held
// back like a timer nested in timers (4 ms at least after a few levels). One channel serves
// every turn: making a channel per turn cost about 0.15 ms each in Chromium, some 50 ms over
// the turns of a long song's decode.

// Node's ports (the unit tests, the benches) have ref/unref; a page's have neither.
type NodePort = MessagePort & { ref?: () => void; unref?: () => void };

let channel: MessageChannel | null = null;
const waiting: (() => void)[] = [];

function sharedChannel(): MessageChannel {
  if (channel) return channel;
  channel = new MessageChannel();
  const port = channel.port1 as NodePort;
  port.onmessage = () => {
    waiting.shift()?.();
    // In Node an open port keeps the process alive: only while a turn is owed, so that a
    // process whose only work is waiting for one does not end before it comes, and one with
    // none owed is not held open.
    if (waiting.length === 0) port.unref?.();
  };
  port.unref?.();
  return channel;
}

/** Resolves in a later task, after the timers and input already waiting. */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel === 'undefined')
    return new Promise((resolve) => setTimeout(resolve, 0));
  const shared = sharedChannel();
  return new Promise((resolve) => {
    waiting.push(resolve);
    (shared.port1 as NodePort).ref?.();
    shared.port2.postMessage(null);
  });
}
