// A turn for the page's other tasks between slices of long work: a message, which is not held
// back like a timer nested in timers (4 ms at least after a few levels). One channel serves
// every turn: making a channel per turn cost about 0.15 ms each in Chromium, some 50 ms over
// the turns of a long song's decode.

let channel: MessageChannel | null = null;
const waiting: (() => void)[] = [];

function sharedChannel(): MessageChannel {
  if (channel) return channel;
  channel = new MessageChannel();
  channel.port1.onmessage = () => waiting.shift()?.();
  // In Node (the unit tests) an open port would otherwise keep the process alive.
  (channel.port1 as { unref?: () => void }).unref?.();
  return channel;
}

/** Resolves in a later task, after the timers and input already waiting. */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel === 'undefined')
    return new Promise((resolve) => setTimeout(resolve, 0));
  const port = sharedChannel().port2;
  return new Promise((resolve) => {
    waiting.push(resolve);
    port.postMessage(null);
  });
}
