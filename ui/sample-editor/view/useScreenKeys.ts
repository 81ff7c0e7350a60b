// mod+S saves, mod+O opens "Add Samples", mod+E hands the sample to the File Manager.
import { notifications } from '@mantine/notifications';
import { useEffect } from 'react';
import { detectHostOs, useLatest } from '../../core';
import { type ScreenKeyOutcome, screenKeyOutcome } from './screenRules';
import type { EditorMode } from '../state/types';

export interface ScreenKeyInput {
  loading: boolean;
  mode: EditorMode;
  hasSamples: boolean;
  canAddSample: boolean;
  realDevice: boolean;
  incompatibility: string | null;
  save(): void;
  open(): void;
  send(): void;
}

export function useScreenKeys(input: ScreenKeyInput) {
  const latest = useLatest(input);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const mod = detectHostOs() === 'macos' ? event.metaKey : event.ctrlKey;
      if (!mod || event.shiftKey || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key !== 's' && key !== 'o' && key !== 'e') return;
      event.preventDefault();
      const now = latest.current;
      if (now.loading) return;
      const outcome: ScreenKeyOutcome = screenKeyOutcome(key, {
        ...now,
        deviceName: 'EP-40 Riddim',
      });
      if (outcome.kind === 'notice') {
        notifications.show({ title: outcome.title, message: outcome.message, color: 'yellow' });
        return;
      }
      if (outcome.kind !== 'run') return;
      if (key === 's') now.save();
      else if (key === 'o') now.open();
      else now.send();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latest]);
}
