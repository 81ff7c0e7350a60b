// Plays one decoded buffer once on a context, reporting the seconds played on every frame;
// the returned function stops it without announcing an end.
export function playBufferOnce(
  ctx: AudioContext,
  buffer: AudioBuffer,
  options: { from?: number; duration?: number; onFrame(seconds: number): void; onEnded(): void },
): () => void {
  const node = ctx.createBufferSource();
  node.buffer = buffer;
  node.connect(ctx.destination);
  const startedAt = ctx.currentTime;
  let frame = 0;
  const tick = () => {
    options.onFrame(ctx.currentTime - startedAt);
    frame = requestAnimationFrame(tick);
  };
  node.onended = () => {
    cancelAnimationFrame(frame);
    options.onEnded();
  };
  const from = options.from ?? 0;
  node.start(0, from, Math.max(0, options.duration ?? buffer.duration - from));
  frame = requestAnimationFrame(tick);
  return () => {
    cancelAnimationFrame(frame);
    node.onended = null;
    try {
      node.stop();
    } catch {
      /* already ended */
    }
  };
}
