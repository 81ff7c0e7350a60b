// A turn for the page's other tasks between slices of long work: a message, which is not held
// back like a timer nested in timers (4 ms at least after a few levels).

/** Resolves in a later task, after the timers and input already waiting. */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel === 'undefined')
    return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
