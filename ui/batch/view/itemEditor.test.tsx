// The item editor: markers that survive save and reopen frame-exactly, the zoom keys and bar,
// the previews and their playhead, and the unsaved-changes check.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openMarkers } from '../../waveform';
import { bufferFromChannels } from '../../audio';
import { BatchProcessorProvider } from '../state/BatchProcessorProvider';
import { createBatchStore, type BatchStore } from '../state/store';
import { INITIAL_BATCH_STATE, type BatchQueueItem, type EditorTab } from '../state/types';
import { BatchItemEditorModal } from './BatchItemEditorModal';
import { openingPoints, savedMarkers } from './itemEditorMath';

const player = vi.hoisted(() => ({
  playNote: vi.fn(async (..._args: unknown[]) => undefined),
  releaseNote: vi.fn(),
  updateNoteLoopPoints: vi.fn(),
  stopAll: vi.fn(),
}));
vi.mock('../../audio', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../audio')>()),
  usePlayback: () => player,
  stopAllPlayback: player.stopAll,
}));

afterEach(cleanup);
beforeEach(() => {
  player.playNote.mockReset().mockResolvedValue(undefined);
  player.releaseNote.mockReset();
  player.updateNoteLoopPoints.mockReset();
  player.stopAll.mockReset();
});

const RATE = 1000;
// One second of a slow sine: zero at frame 0 and 500, loud at 250 and 750.
const sine = () =>
  bufferFromChannels(
    [Float32Array.from({ length: RATE }, (_, i) => Math.sin((2 * Math.PI * i) / RATE))],
    RATE,
  ) as unknown as AudioBuffer;

const queued = (extra: Partial<BatchQueueItem> = {}): BatchQueueItem => ({
  id: 'kick',
  file: new File(['x'.repeat(1536)], 'kick.wav'),
  filename: 'kick.wav',
  duration: 1,
  sampleRate: RATE,
  channels: 1,
  bitDepth: 16,
  status: 'complete',
  useGlobalSettings: true,
  progress: 100,
  processedBuffer: sine(),
  ...extra,
});

function openEditor(item: BatchQueueItem, tab: EditorTab = 'sample'): BatchStore {
  const store = createBatchStore({
    ...INITIAL_BATCH_STATE,
    queue: [item],
    selectedItemId: item.id,
    showEditorModal: true,
    editorInitialTab: tab,
  });
  render(
    <MantineProvider>
      <BatchProcessorProvider store={store} persist={false}>
        <BatchItemEditorModal />
      </BatchProcessorProvider>
    </MantineProvider>,
  );
  return store;
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const within = (group: string) => screen.getByRole('group', { name: group });
const groupButton = (group: string, name: string) =>
  Array.from(within(group).querySelectorAll('button')).find((b) => b.textContent === name)!;
const press = (key: string, extra: Partial<KeyboardEventInit> = {}) =>
  act(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, ...extra }));
  });
const click = (element: Element) => act(async () => fireEvent.click(element));
const item = (store: BatchStore) => store.getState().queue[0];

describe('item editor markers', () => {
  it('brings saved markers back on the frame they were saved from', () => {
    // Seconds written as frame / rate can come back a hair short; a floor would then lose a
    // frame on every save.
    for (const rate of [22050, 44100, 48000]) {
      const frames = rate * 10;
      for (let f = 1; f < 3000; f += 7) {
        const saved = savedMarkers(
          { start: f, end: frames - f, loopStart: f + 1, loopEnd: f + 2, loopEnabled: true },
          rate,
        );
        const points = openingPoints(queued({ ...saved, processedBuffer: undefined }), rate, 10);
        const reopened = openMarkers(frames, rate, {
          inPoint: points.initialInPoint,
          outPoint: points.initialOutPoint,
          loopStart: points.initialLoopStart,
          loopEnd: points.initialLoopEnd,
        });
        expect([reopened.start, reopened.end, reopened.loopStart, reopened.loopEnd]).toEqual([
          f,
          frames - f,
          f + 1,
          f + 2,
        ]);
      }
    }
  });

  it('opens a loop only when both of its points are stored', () => {
    expect(openingPoints(queued({ loopStart: 0.2 }), RATE, 1).initialLoopStart).toBe(-1);
    expect(openingPoints(queued({ loopEnd: 0.8 }), RATE, 1).initialLoopEnd).toBe(-1);
  });

  it('saves an untouched item as start 0, end at the duration and no loop', async () => {
    const store = openEditor(queued());
    expect(screen.getByText('0 frames (0.000s)')).toBeTruthy();
    expect(screen.getByText('1,000 frames (1.000s)')).toBeTruthy();
    expect(screen.queryByText('Loop Start')).toBeNull();
    await click(button('Save'));
    expect(item(store)).toMatchObject({ startMarker: 0, endMarker: 1 });
    expect(item(store).loopStart).toBeUndefined();
    expect(item(store).useGlobalSettings).toBe(true);
    expect(store.getState().showEditorModal).toBe(false);
  });

  it('turns the loop markers on and off, and saving with them off clears the loop', async () => {
    const store = openEditor(queued({ startMarker: 0.1, endMarker: 0.9 }));
    await click(groupButton('Markers and zoom', 'Loop'));
    expect(screen.getByText('Loop Start')).toBeTruthy();
    await click(button('Save'));
    const { loopStart, loopEnd } = item(store);
    expect(loopStart).toBeGreaterThanOrEqual(0.1);
    expect(loopEnd).toBeLessThanOrEqual(0.9);
    expect(loopEnd!).toBeGreaterThan(loopStart!);

    cleanup();
    const again = openEditor(item(store));
    expect(groupButton('Markers and zoom', 'Loop').getAttribute('aria-pressed')).toBe('true');
    await click(groupButton('Markers and zoom', 'Loop'));
    await click(button('Save'));
    expect(item(again)).toMatchObject({ startMarker: 0.1, endMarker: 0.9 });
    expect([item(again).loopStart, item(again).loopEnd]).toEqual([undefined, undefined]);
  });

  it('tells which markers sit on a zero crossing', () => {
    openEditor(queued({ startMarker: 0.25, endMarker: 0.5 }));
    const readouts = screen.getByLabelText('Marker positions').textContent;
    expect(readouts).toContain('Sample Start250 frames (0.250s)✗ not zero');
    expect(readouts).toContain('Sample End500 frames (0.500s)✓ zero');
  });
});

describe('item editor zoom', () => {
  it('zooms and pans from the keys and shows the factor and the bar only while zoomed', async () => {
    openEditor(queued());
    expect(screen.queryByTestId('zoom-strip')).toBeNull();
    await press('+');
    await press('=');
    expect(screen.getByLabelText('Zoom factor').textContent).toBe('4.0x');
    const thumb = () => (screen.getByTestId('zoom-strip').firstChild as HTMLElement).style;
    // Zooming keeps the centre: a quarter-wide view starts at 37.5 %.
    expect([thumb().left, thumb().width]).toEqual(['37.5%', '25%']);
    await press('ArrowRight');
    await press('ArrowRight', { repeat: true });
    expect(parseFloat(thumb().left)).toBeCloseTo(40);
    await press('ArrowLeft');
    expect(parseFloat(thumb().left)).toBeCloseTo(38.75);
    await press('-');
    expect(screen.getByLabelText('Zoom factor').textContent).toBe('2.0x');
    // Held-down repeats of anything but the arrows are ignored.
    await press('+', { repeat: true });
    expect(screen.getByLabelText('Zoom factor').textContent).toBe('2.0x');
    await press('0');
    expect(screen.queryByLabelText('Zoom factor')).toBeNull();
    expect(screen.queryByTestId('zoom-strip')).toBeNull();
  });

  it('zooms from the buttons, which are disabled where they cannot act', async () => {
    openEditor(queued());
    expect((button('Zoom out (-)') as HTMLButtonElement).disabled).toBe(true);
    await click(button('Zoom in (+)'));
    await click(button('Zoom in (+)'));
    await click(button('Zoom out (-)'));
    expect(screen.getByLabelText('Zoom factor').textContent).toBe('2.0x');
    await click(button('Reset zoom (0)'));
    expect(screen.queryByLabelText('Zoom factor')).toBeNull();
  });
});

describe('item editor previews', () => {
  // The playhead follows the clock each display frame and ends a played-out selection; a
  // held clock keeps a preview sounding however slowly the machine gets between two clicks.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('plays the selection with the working settings and stops it from the same key', async () => {
    openEditor(
      queued({
        startMarker: 0.25,
        endMarker: 0.75,
        useGlobalSettings: false,
        customSettings: {
          ...INITIAL_BATCH_STATE.globalSettings,
          envelopeAttack: 12,
          envelopeRelease: 40,
          pan: -30,
        },
      }),
    );
    await press('p');
    expect(player.stopAll).toHaveBeenCalled();
    const [, id, options] = player.playNote.mock.calls[0] as unknown as [
      unknown,
      string,
      Record<string, unknown>,
    ];
    expect(id).toMatch(/^batch-editor-\d+$/);
    expect(options).toMatchObject({
      startTime: 0.25,
      duration: 0.5,
      attack: 12,
      release: 40,
      pan: -30,
      loopEnabled: false,
    });
    expect(groupButton('Preview', 'Stop')).toBeTruthy();
    await press('P');
    expect(player.releaseNote).toHaveBeenCalledWith(id);
    expect(groupButton('Preview', 'Play')).toBeTruthy();
  });

  it('switches from one kind of preview to the other and loops over the selection', async () => {
    openEditor(queued({ startMarker: 0.2, endMarker: 0.6 }));
    await click(groupButton('Preview', 'Play'));
    await click(groupButton('Preview', 'Loop'));
    const first = (player.playNote.mock.calls[0] as unknown as [unknown, string])[1];
    expect(player.releaseNote).toHaveBeenCalledWith(first);
    expect((player.playNote.mock.calls[1] as unknown[])[2]).toMatchObject({
      loopEnabled: true,
      loopStart: 0.2,
      loopEnd: 0.6,
      duration: undefined,
      attack: 0,
      release: 255,
    });
    expect(groupButton('Preview', 'Stop')).toBeTruthy();
    expect(groupButton('Preview', 'Play')).toBeTruthy();
  });

  it('logs a preview that fails to start and offers it again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    player.playNote.mockRejectedValueOnce(new Error('no output device'));
    openEditor(queued());
    await press('l');
    expect(error).toHaveBeenCalledWith('Error playing loop:', expect.any(Error));
    expect(groupButton('Preview', 'Loop')).toBeTruthy();
    error.mockRestore();
  });

  it('releases the sounding note when the editor closes', async () => {
    openEditor(queued());
    await press('p');
    const id = (player.playNote.mock.calls[0] as unknown as [unknown, string])[1];
    await click(button('Close'));
    expect(player.releaseNote).toHaveBeenCalledWith(id);
  });
});

describe('item editor closing', () => {
  it('asks before unsaved changes are lost, from Escape too', async () => {
    const store = openEditor(queued());
    await click(groupButton('Markers and zoom', 'Loop'));
    await press('Escape');
    expect(await screen.findByText('Discard Changes?')).toBeTruthy();
    await click(button('Continue Editing'));
    expect(store.getState().showEditorModal).toBe(true);
    await press('Escape');
    await click(await screen.findByRole('button', { name: 'Discard' }));
    expect(store.getState().showEditorModal).toBe(false);
    expect(item(store).loopStart).toBeUndefined();
  });

  it('saves a setting edited back to its old value as custom settings', async () => {
    const store = openEditor(queued(), 'settings');
    const reverse = screen.getByLabelText('Reverse Audio');
    await click(reverse);
    await click(reverse);
    await click(button('Save'));
    expect(item(store).useGlobalSettings).toBe(false);
  });
});
