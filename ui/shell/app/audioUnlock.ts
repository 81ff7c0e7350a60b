import { audioContextManager } from './integrations';

// On the first user gesture anywhere, create and resume an audio context, play one
// silent frame through it and hand it to the shared audio context manager.
export function installAudioUnlockOnFirstGesture(): () => void {
  const events = ['click', 'keydown', 'touchstart'] as const;
  const stop = () => events.forEach((e) => document.removeEventListener(e, unlock, true));
  function unlock() {
    stop();
    try {
      const context = new AudioContext({ latencyHint: 'interactive', sampleRate: 44100 });
      void context.resume().catch(() => undefined);
      const source = context.createBufferSource();
      source.buffer = context.createBuffer(1, 1, context.sampleRate);
      source.connect(context.destination);
      source.start();
      audioContextManager.setUnlockedContext(context);
    } catch {
      // No audio output here; playback will create its own context when asked.
    }
  }
  events.forEach((e) => document.addEventListener(e, unlock, true));
  return stop;
}
