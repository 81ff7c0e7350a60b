// Whether a loopback audio input and a MIDI output are present, for the set-up guide. Checked
// when the page opens and again whenever the chosen input or output changes.
import { useEffect, useRef, useState } from 'react';
import { isMobilePlatform } from '../../core';
import { isLoopbackDeviceName } from '../inputs/mediaErrors';

export interface SetupDetection {
  hasLoopbackDevice: boolean;
  hasMidiDevices: boolean;
}

export async function detectSetup(previous: SetupDetection): Promise<SetupDetection> {
  const next = { ...previous };
  try {
    if (navigator.mediaDevices?.enumerateDevices) {
      // Labels stay empty until microphone access is granted, so this stays false until then.
      const devices = await navigator.mediaDevices.enumerateDevices();
      next.hasLoopbackDevice = devices.some(
        (d) => d.kind === 'audioinput' && isLoopbackDeviceName(d.label),
      );
    }
    if (!isMobilePlatform && typeof navigator.requestMIDIAccess === 'function') {
      try {
        const access = await navigator.requestMIDIAccess();
        next.hasMidiDevices = access.outputs.size > 0;
      } catch {
        next.hasMidiDevices = false;
      }
    }
  } catch {
    return previous;
  }
  return next;
}

export function useSetupDetection(
  audioInputId: string | null,
  midiOutputId: string | null,
): SetupDetection {
  const [found, setFound] = useState<SetupDetection>({
    hasLoopbackDevice: false,
    hasMidiDevices: false,
  });
  const opened = useRef(false);
  useEffect(() => {
    // On open, and afterwards only when something is chosen.
    if (opened.current && !audioInputId && !midiOutputId) return;
    opened.current = true;
    let current = true;
    void detectSetup(found).then((next) => {
      if (!current) return;
      setFound((prev) =>
        prev.hasLoopbackDevice === next.hasLoopbackDevice &&
        prev.hasMidiDevices === next.hasMidiDevices
          ? prev
          : next,
      );
    });
    return () => {
      current = false;
    };
    // Runs for a change of the chosen devices only; `found` is the starting point.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [audioInputId, midiOutputId]);
  return found;
}
