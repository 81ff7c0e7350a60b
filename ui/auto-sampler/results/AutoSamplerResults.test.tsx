// The results panel over a real session: buttons only for a fully complete session, mod+E
// exporting whatever is complete, previews throttling their analytics, retakes one at a time.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { unzipSync } from 'fflate';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appAnalytics } from '../../core';
import { createAudioBuffer } from '../../audio';
import type { AutoSamplerAction } from '../state/types';
import { renderInSession } from '../testing/renderInSession';
import { AutoSamplerResults } from './AutoSamplerResults';

const shared = vi.hoisted(() => ({
  saved: [] as { data: Uint8Array; name: string }[],
  played: [] as string[],
  // where the file went: a browser's download unless a test picks a path in a save dialog
  delivery: { outcome: 'downloaded' } as { outcome: string; path?: string },
}));
vi.mock('../../core', async (original) => ({
  ...(await original<typeof import('../../core')>()),
  deliverFile: async (data: Uint8Array, name: string) => {
    shared.saved.push({ data, name });
    return shared.delivery;
  },
}));
vi.mock('../../audio', async (original) => ({
  ...(await original<typeof import('../../audio')>()),
  usePlayback: () => ({
    playNote: async (_b: AudioBuffer, id: string) => {
      shared.played.push(id);
      return id;
    },
  }),
}));

beforeEach(() => {
  localStorage.clear();
  shared.saved.length = 0;
  shared.delivery = { outcome: 'downloaded' };
  shared.played.length = 0;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const done = (midiNote: number): AutoSamplerAction[] => [
  { type: 'RECORD_NOTE_START', payload: midiNote },
  { type: 'RECORD_NOTE_COMPLETE', payload: { midiNote, blob: new Blob() } },
  {
    type: 'PROCESS_SAMPLE_COMPLETE',
    payload: {
      midiNote,
      audioBuffer: createAudioBuffer(2205, 1, 22050),
      wavData: Uint8Array.of(midiNote),
    },
  },
];
const failed = (midiNote: number): AutoSamplerAction[] => [
  { type: 'RECORD_NOTE_START', payload: midiNote },
  {
    type: 'PROCESS_SAMPLE_ERROR',
    payload: { midiNote, error: 'Recording timeout - took too long to complete' },
  },
  { type: 'SKIP_NOTE' },
];

function renderResults(tail: AutoSamplerAction[]) {
  const actions: AutoSamplerAction[] = [
    {
      type: 'SET_CONFIG',
      payload: { noteRange: { lowest: 48, highest: 54 }, interval: 3 },
    },
    { type: 'START_SESSION' },
    ...tail,
  ];
  return renderInSession(actions, <AutoSamplerResults />);
}

const modE = () => fireEvent.keyDown(window, { key: 'e', ctrlKey: true });
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 30)));

describe('results panel', () => {
  it('with one failed note offers the kept samples, shows the error, and mod+E exports the complete notes', async () => {
    renderResults([...done(48), ...failed(51), ...done(54), { type: 'COMPLETE_SESSION' }]);
    expect(screen.getByText('2 complete')).toBeTruthy();
    expect(screen.getByText('Recording timeout - took too long to complete')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Export ZIP' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Open in Sample Editor' })).toBeTruthy();
    expect(screen.getByTestId('kept-samples').textContent).toBe(
      'The session ended before every note was recorded: 2 of 3 samples kept. Open in Sample Editor and Export ZIP take the 2 kept samples.',
    );
    // every row can be retaken once nothing records
    for (const name of ['C3', 'D#3', 'F#3'])
      expect(
        (screen.getByRole('button', { name: `Retake sample ${name}` }) as HTMLButtonElement)
          .disabled,
      ).toBe(false);
    modE();
    await waitFor(() => expect(shared.saved).toHaveLength(1));
    expect(shared.saved[0].name).toMatch(/^AutoSampler_\d{8}_\d{6}\.zip$/);
    expect(Object.keys(unzipSync(shared.saved[0].data))).toEqual(['C3.wav', 'F#3.wav']);
    expect(await screen.findByText(/Successfully exported 2 samples to AutoSampler_/)).toBeTruthy();
  });

  it('a session stopped after its first note offers that sample to both buttons; a running one offers none', async () => {
    renderResults([...done(48), { type: 'RECORD_NOTE_START', payload: 51 }]);
    expect(screen.queryByRole('button', { name: 'Export ZIP' })).toBeNull();
    cleanup();
    renderResults([
      ...done(48),
      { type: 'RECORD_NOTE_START', payload: 51 },
      { type: 'STOP_SESSION' },
    ]);
    expect(screen.getByTestId('kept-samples').textContent).toBe(
      'The session ended before every note was recorded: 1 of 3 samples kept. Open in Sample Editor and Export ZIP take the kept sample.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Export ZIP' }));
    await waitFor(() => expect(shared.saved).toHaveLength(1));
    expect(Object.keys(unzipSync(shared.saved[0].data))).toEqual(['C3.wav']);
    expect(screen.getByRole('button', { name: 'Open in Sample Editor' })).toBeTruthy();
  });

  it('names the ZIP as the user saved it, not as the dialog offered it', async () => {
    shared.delivery = { outcome: 'saved', path: '/home/u/Prises été/mes prises.zip' };
    renderResults([...done(48), ...done(51), ...done(54), { type: 'COMPLETE_SESSION' }]);
    fireEvent.click(screen.getByRole('button', { name: 'Export ZIP' }));
    expect(
      await screen.findByText('Successfully exported 3 samples to mes prises.zip'),
    ).toBeTruthy();
    expect(shared.saved[0].name).toMatch(/^AutoSampler_\d{8}_\d{6}\.zip$/);
  });

  it('offers both buttons once every note is complete', () => {
    renderResults([...done(48), ...done(51), ...done(54), { type: 'COMPLETE_SESSION' }]);
    expect(screen.getByRole('button', { name: 'Export ZIP' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Open in Sample Editor' })).toBeTruthy();
  });

  it('mod+E without a complete note says so; in a text field it is left alone', async () => {
    renderResults([]);
    expect(screen.getAllByText('Pending')).toHaveLength(3);
    const field = document.createElement('input');
    document.body.appendChild(field);
    // Left alone: the key is not claimed (the handler claims it before it says anything), and
    // the one notice is the window's press.
    expect(fireEvent.keyDown(field, { key: 'e', ctrlKey: true })).toBe(true);
    modE();
    expect(await screen.findByText('Record samples before exporting')).toBeTruthy();
    expect(screen.getAllByText('Record samples before exporting')).toHaveLength(1);
    expect(shared.saved).toHaveLength(0);
    field.remove();
  });

  it('blocks every retake while a note records; two quick previews play two voices, one event', async () => {
    const previewed = vi.spyOn(appAnalytics, 'trackAutoSamplerSamplePreviewed');
    renderResults([...done(48), { type: 'RECORD_NOTE_START', payload: 51 }]);
    for (const name of ['C3', 'D#3', 'F#3'])
      expect(
        (screen.getByRole('button', { name: `Retake sample ${name}` }) as HTMLButtonElement)
          .disabled,
      ).toBe(true);
    const play = screen.getByRole('button', { name: 'Play sample C3' });
    fireEvent.click(play);
    await settle();
    fireEvent.click(play);
    expect(shared.played).toHaveLength(2);
    expect(shared.played[0]).toMatch(/^preview-48-\d+$/);
    expect(shared.played[0]).not.toBe(shared.played[1]);
    expect(previewed).toHaveBeenCalledTimes(1);
    expect(
      (screen.getByRole('button', { name: 'Play sample D#3' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it('a note that recorded nothing is a warning row: retakeable, nothing to play or export', async () => {
    renderResults([
      ...done(48),
      { type: 'PROCESS_SAMPLE_SILENT', payload: 51 },
      ...done(54),
      { type: 'COMPLETE_SESSION' },
    ]);
    const row = document.querySelector('[data-note="51"]') as HTMLElement;
    expect(row.querySelector('.mantine-Badge-root')?.textContent).toBe('Silent');
    expect(row.textContent).toContain('Nothing recorded: check the audio input');
    expect(
      (screen.getByRole('button', { name: 'Retake sample D#3' }) as HTMLButtonElement).disabled,
    ).toBe(false);
    expect(
      (screen.getByRole('button', { name: 'Play sample D#3' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(screen.getByTestId('kept-samples').textContent).toContain('2 of 3 samples kept');
    modE();
    await waitFor(() => expect(shared.saved).toHaveLength(1));
    expect(Object.keys(unzipSync(shared.saved[0].data))).toEqual(['C3.wav', 'F#3.wav']);
  });
});
