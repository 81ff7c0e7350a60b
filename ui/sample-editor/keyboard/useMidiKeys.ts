// MIDI input for the keyboard through the MIDI input service: note-on plays a mapped key,
// note-off releases it, and a key stays lit long enough to be seen.
import { useEffect, useRef } from 'react';
import { audioContextManager } from '../../audio';
import { useWebMidi } from '../../midi-input';

export const MIN_LIT_MS = 120;

export function useMidiKeys(options: {
  active: boolean;
  channel: number;
  isMapped(note: number): boolean;
  press(note: number): void;
  release(note: number): void;
  /** Turns the key's light off; called at least MIN_LIT_MS after its press. */
  unlight(note: number): void;
}) {
  const midi = useWebMidi();
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  // The service may hand out new functions on every render; subscribing again each time
  // would drop held notes, so the effects follow only what changes their meaning.
  const service = useRef(midi);
  useEffect(() => {
    service.current = midi;
  });
  useEffect(() => {
    void service.current.initialize();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void service.current.refreshDevices();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, []);

  const connected = midi.state.devices.some((d) => d.type === 'input' && d.state === 'connected');
  const { active, channel } = options;

  useEffect(() => {
    const subscribe = service.current.onMidiEvent;
    if (!subscribe || !connected || !active) return;
    void audioContextManager.warmUp();
    const pressedAt = new Map<number, number>();
    const timers = new Map<ReturnType<typeof setTimeout>, number>();
    const unsubscribe = subscribe(
      (event) => {
        const { note, velocity } = event;
        const on = event.type === 'noteon' && velocity > 0;
        const off = event.type === 'noteoff' || (event.type === 'noteon' && velocity === 0);
        if (on) {
          if (!latest.current.isMapped(note)) return;
          pressedAt.set(note, performance.now());
          latest.current.press(note);
        } else if (off && pressedAt.has(note)) {
          const heldFor = performance.now() - (pressedAt.get(note) ?? 0);
          pressedAt.delete(note);
          // The sound stops at once; only the light lingers, so a short tap is still seen.
          latest.current.release(note);
          const wait = Math.max(0, MIN_LIT_MS - heldFor);
          if (wait === 0) latest.current.unlight(note);
          else {
            const timer = setTimeout(() => {
              timers.delete(timer);
              latest.current.unlight(note);
            }, wait);
            timers.set(timer, note);
          }
        }
      },
      channel > 0 ? channel : undefined,
    );
    return () => {
      unsubscribe();
      for (const [timer, note] of timers) {
        clearTimeout(timer);
        latest.current.unlight(note);
      }
      for (const note of pressedAt.keys()) {
        latest.current.release(note);
        latest.current.unlight(note);
      }
    };
  }, [connected, active, channel]);

  return { connected };
}
