// The recording panel's Stop: it asks first, saying how much of the session is kept; a
// dismissed question leaves the capture running with no note-off, a confirmed one ends it.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { renderInSession } from '../testing/renderInSession';
import { fakeMidi, makeScript, type Script } from '../testing/scriptedRecorder';
import { AutoSamplerRecordingPanel } from './AutoSamplerRecordingPanel';

const holder = vi.hoisted(() => ({ script: null as Script | null }));
vi.mock('../capture/useAudioRecorder', async () => {
  const { useScriptedRecorder } = await import('../testing/scriptedRecorder');
  return { useAudioRecorder: () => useScriptedRecorder(holder.script!) };
});

beforeAll(() => stubMatchMedia());
beforeEach(() => localStorage.clear());
afterEach(() => cleanup());

async function renderRecording() {
  const script = makeScript();
  holder.script = script;
  const { midi, sent } = fakeMidi();
  renderInSession(
    [
      {
        type: 'SET_CONFIG',
        payload: {
          noteRange: { lowest: 48, highest: 51 },
          interval: 3,
          audioInputDeviceId: 'mic',
          midiOutputDeviceId: 'out0',
        },
      },
      { type: 'START_SESSION' },
    ],
    <AutoSamplerRecordingPanel webMidi={midi} />,
    { withoutTransitions: true },
  );
  await flush();
  return { script, sent };
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
const stopButton = () => screen.getByRole('button', { name: 'Stop the recording session' });

describe('the Stop confirmation', () => {
  it.each([
    ['its Cancel button', () => fireEvent.click(screen.getByRole('button', { name: /^Cancel/ }))],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' })],
  ])(
    'dismissed with %s keeps the note sounding; confirmed it sends the note-off and ends the session',
    async (_way, dismiss) => {
      const { script, sent } = await renderRecording();
      expect(sent).toEqual(['open out0', 'on 48 out0']);

      fireEvent.click(stopButton());
      const dialog = screen.getByRole('dialog', { name: 'Stop Recording?' });
      expect(dialog.textContent).toContain(
        'Progress will be saved for 0 of 2 samples, but incomplete samples will be lost.',
      );
      act(() => {
        dismiss();
      });
      await flush();
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(sent).toEqual(['open out0', 'on 48 out0']);
      expect(script.captures[0].settled).toBe(false);
      expect(stopButton()).toBeTruthy();

      fireEvent.click(stopButton());
      fireEvent.click(screen.getByRole('button', { name: 'Confirm stop recording' }));
      await flush();
      expect(sent).toEqual(['open out0', 'on 48 out0', 'off 48 out0']);
      expect(script.captures).toHaveLength(1);
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(screen.getByText('Ready to record')).toBeTruthy();
    },
  );
});
