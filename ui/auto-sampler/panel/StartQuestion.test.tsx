// "Start Recording" over a session that holds a recorded sample asks first: the missing notes
// can be recorded on top of it, or the session started over; Cancel keeps it as it is.
import { notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { AutoSamplerResults } from '../results/AutoSamplerResults';
import type { AutoSamplerAction } from '../state/types';
import { renderInSession } from '../testing/renderInSession';
import { fakeMidi } from '../testing/scriptedRecorder';
import { AutoSamplerConfigPanel } from './AutoSamplerConfigPanel';

beforeAll(() => {
  stubMatchMedia();
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => [
        { deviceId: 'mic', groupId: 'g', kind: 'audioinput', label: 'Desk Mic' },
      ],
      addEventListener() {},
      removeEventListener() {},
    },
  });
});
beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  notifications.clean();
});

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

// Notes 48, 51 and 54; 48 recorded, then Stop.
const stoppedAfterOne: AutoSamplerAction[] = [
  {
    type: 'SET_CONFIG',
    payload: {
      noteRange: { lowest: 48, highest: 54 },
      interval: 3,
      audioInputDeviceId: 'mic',
      midiOutputDeviceId: 'out0',
    },
  },
  { type: 'START_SESSION' },
  { type: 'RECORD_NOTE_START', payload: 48 },
  { type: 'RECORD_NOTE_COMPLETE', payload: { midiNote: 48, blob: new Blob() } },
  {
    type: 'PROCESS_SAMPLE_COMPLETE',
    payload: {
      midiNote: 48,
      audioBuffer: { duration: 1 } as AudioBuffer,
      wavData: Uint8Array.of(1),
    },
  },
  { type: 'RECORD_NOTE_START', payload: 51 },
  { type: 'STOP_SESSION' },
];

async function renderStopped() {
  renderInSession(
    stoppedAfterOne,
    <>
      <AutoSamplerConfigPanel webMidi={fakeMidi().midi} />
      <AutoSamplerResults />
    </>,
    { withoutTransitions: true },
  );
  await flush();
  fireEvent.click(screen.getByRole('button', { name: 'Start Recording' }));
  await flush();
}

const badges = () =>
  [...document.querySelectorAll('[data-note] .mantine-Badge-root')].map((b) => b.textContent);

describe('Start Recording over recorded samples', () => {
  it('asks, and Record Missing Notes keeps the recorded sample and records the next note', async () => {
    await renderStopped();
    const dialog = screen.getByRole('dialog', { name: 'Continue This Session?' });
    expect(dialog.textContent).toContain('This session already holds 1 sample.');
    expect(badges()).toEqual(['Complete', 'Pending', 'Pending']);
    fireEvent.click(screen.getByRole('button', { name: 'Record Missing Notes' }));
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(badges()[0]).toBe('Complete');
    expect(screen.getByText('1 complete')).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Start Recording' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it.each([
    ['Cancel', ['Complete', 'Pending', 'Pending'], false],
    ['Start Over', ['Pending', 'Pending', 'Pending'], true],
  ])('%s gives %j', async (button, rows, recording) => {
    await renderStopped();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(badges()).toEqual(rows);
    expect(
      (screen.getByRole('button', { name: 'Start Recording' }) as HTMLButtonElement).disabled,
    ).toBe(recording);
  });
});
