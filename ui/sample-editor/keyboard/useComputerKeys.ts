// Playing the keyboard from the computer keys: note keys of the current octave, Z/X to move
// the octave; held keys do not retrigger, and typing in a field plays nothing.
import { useEffect, useRef, useState } from 'react';
import { isEditableTarget } from '../../waveform';
import {
  OCTAVE_DOWN_CODE,
  OCTAVE_UP_CODE,
  START_OCTAVE,
  computerKeyNote,
  shiftOctave,
} from '../zones/keyboardGeometry';

export function useComputerKeys(
  enabled: boolean,
  isMapped: (note: number) => boolean,
  press: (note: number) => void,
  release: (note: number) => void,
) {
  const [octave, setOctave] = useState(START_OCTAVE);
  const held = useRef(new Map<string, number>());
  const latest = useRef({ octave, isMapped, press, release });
  useEffect(() => {
    latest.current = { octave, isMapped, press, release };
  });

  useEffect(() => {
    if (!enabled) return;
    const down = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || isEditableTarget(event.target)) return;
      const current = latest.current;
      if (event.code === OCTAVE_DOWN_CODE || event.code === OCTAVE_UP_CODE) {
        if (!event.repeat) setOctave((o) => shiftOctave(o, event.code === OCTAVE_UP_CODE ? 1 : -1));
        return;
      }
      const note = computerKeyNote(event.code, current.octave);
      if (note === null || held.current.has(event.code) || !current.isMapped(note)) return;
      event.preventDefault();
      held.current.set(event.code, note);
      current.press(note);
    };
    const up = (event: KeyboardEvent) => {
      const note = held.current.get(event.code);
      if (note === undefined) return;
      held.current.delete(event.code);
      latest.current.release(note);
    };
    const releaseAll = () => {
      for (const note of held.current.values()) latest.current.release(note);
      held.current.clear();
    };
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', releaseAll);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', releaseAll);
      releaseAll();
    };
  }, [enabled]);

  return { octave, setOctave };
}
