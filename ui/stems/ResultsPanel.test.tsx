import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { deleteDB } from 'idb';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  batchIntake,
  batchProcessorRoute,
  sampleEditorIntake,
  sampleEditorRoute,
  setAnalyticsAdapter,
  type AnalyticsAdapter,
} from '../core';
import { installFakeDesktop, type FakeDesktop } from '../core/testing/fakeDesktop';
import {
  addSamplePack,
  appendSampleToPack,
  deleteSamplePack,
  LIBRARY_DB_NAME,
  closeLibraryDatabaseForTests,
} from '../library';
import { audioContextManager } from '../audio';
import { StemsResultsPanel } from './ResultsPanel';
import { PIECE_SECONDS, PIECES_AHEAD } from './streamedPlayback';
import { StemsStoreContext } from './storeContext';
import { createStemsStore } from './StemsStore';
import { resultWithJobFiles, installStemFileCommands } from './testFixtures';
import type { StemsResult } from './types';
import { encodeStemWav } from './wav';

const shown = vi.hoisted(() => [] as { title?: string; message?: unknown }[]);
vi.mock('@mantine/notifications', () => ({
  notifications: { show: (n: (typeof shown)[number]) => void shown.push(n), hide: () => undefined },
}));

let desktop: FakeDesktop;
let events: { event: string; properties: Record<string, unknown> }[];
const stemWav = (seed: number) =>
  encodeStemWav(
    Array.from({ length: 400 }, (_, i) => Math.sin(i * seed) * 0.5),
    44100,
    2,
    16,
  );

const makeResult = (keys: string[], extra: Partial<StemsResult> = {}) =>
  resultWithJobFiles(desktop.files, keys, stemWav, { completedAt: Date.now(), ...extra });

const store = createStemsStore();

// The sample editor's intake as an empty editor offers it.
const emptyEditor = {
  midiNoteMapping: 'C4' as const,
  activeFiles: [],
  dispatch: () => undefined,
  decodeForEditor: () => Promise.reject(new Error('The results never decode for the editor.')),
};

function show(
  result: StemsResult,
  leave: { onSplitAgain?: () => void; onChooseAnother?: () => void } = {},
) {
  sampleEditorIntake.offer(() => emptyEditor);
  return render(
    <StemsStoreContext.Provider value={store}>
      <MantineProvider env="test">
        <ModalsProvider>
          <MemoryRouter initialEntries={['/stem-splitter']}>
            <Routes>
              <Route
                path="/stem-splitter"
                element={
                  <StemsResultsPanel
                    result={result}
                    saving={false}
                    onSaveToLibrary={() => undefined}
                    onInstrumentalSaved={() => undefined}
                    onSplitAgain={leave.onSplitAgain ?? (() => undefined)}
                    onChooseAnother={leave.onChooseAnother ?? (() => undefined)}
                  />
                }
              />
              <Route path={batchProcessorRoute.path} element={<p>Batch page</p>} />
              <Route path={sampleEditorRoute.path} element={<p>Editor page</p>} />
            </Routes>
          </MemoryRouter>
        </ModalsProvider>
      </MantineProvider>
    </StemsStoreContext.Provider>,
  );
}

async function menuItem(label: string, item: string) {
  fireEvent.click(screen.getByRole('button', { name: `More actions for ${label}` }));
  return screen.findByRole('menuitem', { name: item });
}

const bytesOf = async (file: File) => new Uint8Array(await file.arrayBuffer());

beforeEach(async () => {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
  desktop = installFakeDesktop();
  installStemFileCommands(desktop);
  shown.length = 0;
  events = [];
  const adapter: AnalyticsAdapter = {
    initialize: async () => undefined,
    hasConsent: () => true,
    isInitialized: () => true,
    capture: (event, properties) => void events.push({ event, properties }),
    captureException: () => undefined,
  };
  setAnalyticsAdapter(adapter);
  // The batch processor is part of this build: its page is where a sent stem leads.
  batchProcessorRoute.offer(() => null);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  batchIntake.offer(null);
  batchProcessorRoute.offer(null);
  setAnalyticsAdapter(null);
  desktop.uninstall();
});

describe('handing stems to the batch processor', () => {
  it('shows no batch controls while no batch processor is registered', async () => {
    const pack = await addSamplePack({ name: 'Song Stems', samples: [] });
    show(makeResult(['drums', 'bass'], { packId: pack.id, packName: pack.name }));
    fireEvent.click(screen.getByRole('button', { name: 'More actions for Drums' }));
    await screen.findByRole('menuitem', { name: 'Export as WAV' });
    expect(screen.queryByRole('menuitem', { name: 'Send to Batch Processor' })).toBeNull();
    expect(screen.queryByRole('checkbox', { name: 'Select Drums' })).toBeNull();
    expect(screen.queryByText('Send Selected to Batch Processor')).toBeNull();
    expect(screen.queryByText('Tick stems above to send several at once')).toBeNull();
    // The pack export does not need the batch processor and stays.
    expect(screen.getByRole('button', { name: 'Export Pack as ZIP' })).toBeTruthy();
  });

  it('sends one stem from its row menu as "<stem name>.wav" and opens the batch processor', async () => {
    const receiver = vi.fn();
    batchIntake.offer(receiver);
    const result = makeResult(['drums', 'bass']);
    show(result);
    // Without a library pack there is nothing to tick.
    expect(screen.queryByRole('checkbox', { name: 'Select Bass' })).toBeNull();
    fireEvent.click(await menuItem('Bass', 'Send to Batch Processor'));
    await screen.findByText('Batch page');
    expect(receiver).toHaveBeenCalledTimes(1);
    const [files, origins] = receiver.mock.calls[0] as [File[], unknown[]];
    expect(origins).toEqual([]);
    expect(files.map((f) => [f.name, f.type])).toEqual([['Song (Bass).wav', 'audio/wav']]);
    // The job's bytes, unconverted.
    expect(await bytesOf(files[0])).toEqual(desktop.files.get(result.stems[1].cachePath!));
    expect(events).toContainEqual({
      event: 'stems_result_action',
      properties: { action: 'batch', stem: 'bass' },
    });
  });

  it('keeps a stem that cannot be read on screen with the reason under it', async () => {
    const receiver = vi.fn();
    batchIntake.offer(receiver);
    const result = makeResult(['drums', 'bass']);
    show(result);
    // Let the thumbnails read the files first, then lose the job folder.
    await screen.findByRole('button', { name: 'Play Drums' });
    desktop.files.delete(result.stems[0].cachePath!);
    fireEvent.click(await menuItem('Drums', 'Send to Batch Processor'));
    expect(await screen.findByText('The stem files are no longer available.')).toBeTruthy();
    expect(receiver).not.toHaveBeenCalled();
    expect(screen.queryByText('Batch page')).toBeNull();
    expect(events.some((e) => e.properties.action === 'batch')).toBe(false);
  });
});

describe('sending the ticked stems of a saved result', () => {
  async function savedResult(keys: string[]) {
    const pack = await addSamplePack({ name: 'Song Stems', samples: [] });
    const instrumental = stemWav(9);
    const entry = await appendSampleToPack(pack.id, {
      id: '',
      name: 'Song (Instrumental)',
      audioData: instrumental,
      sampleRate: 44100,
      bitDepth: 16,
      channels: 2,
    });
    const result = makeResult(keys, {
      packId: pack.id,
      packName: pack.name,
      instrumentalEntryId: entry.id,
    });
    return { pack, result, instrumental };
  }

  it('sends the ticked stems in result order and the instrumental, each on its own', async () => {
    const receiver = vi.fn();
    batchIntake.offer(receiver);
    const { result, instrumental } = await savedResult(['drums', 'bass', 'vocals']);
    show(result);
    const send = screen.getByRole('button', { name: 'Send Selected to Batch Processor' });
    expect(screen.getByText('Tick stems above to send several at once')).toBeTruthy();
    expect(send.hasAttribute('disabled')).toBe(true);

    // Ticked out of order on purpose: the result's order wins.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Instrumental' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Vocals' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Drums' }));
    expect(screen.getByText('3 selected')).toBeTruthy();
    const drumsRow = screen.getByRole('checkbox', { name: 'Select Drums' }).closest('tr')!;
    const bassRow = screen.getByRole('checkbox', { name: 'Select Bass' }).closest('tr')!;
    expect(drumsRow.getAttribute('style')).toContain('--mantine-primary-color-light');
    expect(bassRow.getAttribute('style') ?? '').not.toContain('--mantine-primary-color-light');
    const instrumentalRow = screen.getByRole('checkbox', { name: 'Select Instrumental' });
    expect(within(instrumentalRow.closest('tr')!).getByText('4')).toBeTruthy();

    expect(send.hasAttribute('disabled')).toBe(false);
    fireEvent.click(send);
    await screen.findByText('Batch page');
    const calls = receiver.mock.calls as [File[], unknown[]][];
    expect(calls.map(([files, origins]) => [files.map((f) => f.name), origins])).toEqual([
      [['Song (Drums).wav'], []],
      [['Song (Vocals).wav'], []],
      [['Song (Instrumental).wav'], []],
    ]);
    expect(calls.every(([files]) => files[0].type === 'audio/wav')).toBe(true);
    expect(await bytesOf(calls[1][0][0])).toEqual(desktop.files.get(result.stems[2].cachePath!));
    expect(await bytesOf(calls[2][0][0])).toEqual(instrumental);
    expect(events).toContainEqual({
      event: 'stems_result_action',
      properties: { action: 'batch_selected', stem: 'multi' },
    });
  });

  it('sends nothing and says why when the instrumental has left the library', async () => {
    const receiver = vi.fn();
    batchIntake.offer(receiver);
    const { pack, result } = await savedResult(['drums', 'bass']);
    show(result);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Drums' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Instrumental' }));
    await deleteSamplePack(pack.id);
    fireEvent.click(screen.getByRole('button', { name: 'Send Selected to Batch Processor' }));
    await waitFor(() => expect(shown.map((n) => n.title)).toContain('Could Not Send Stems'));
    expect(shown.find((n) => n.title === 'Could Not Send Stems')?.message).toBe(
      'The instrumental is no longer in your library.',
    );
    // Drums was readable, but a half-sent selection behind an error would surprise.
    expect(receiver).not.toHaveBeenCalled();
    expect(screen.queryByText('Batch page')).toBeNull();
    expect(screen.getByText('2 selected')).toBeTruthy();
  });
});

describe('handing a stem to the sample editor', () => {
  it("opens the editor from the row's Edit button with the stem as a WAV file", async () => {
    const result = makeResult(['drums', 'bass']);
    show(result);
    fireEvent.click(screen.getByRole('button', { name: 'Edit Bass in the Sample Editor' }));
    await screen.findByText('Editor page');
    const file = store.takePendingEditorFile()!;
    expect([file.name, file.type]).toEqual(['Song (Bass).wav', 'audio/wav']);
    expect(await bytesOf(file)).toEqual(desktop.files.get(result.stems[1].cachePath!));
  });
});

describe('leaving the results', () => {
  it.each([
    ['Choose a Different Song', 'Choosing a different song', 'onChooseAnother' as const],
    ['Split This Song Again', 'Splitting again', 'onSplitAgain' as const],
  ])('asks before "%s" throws away stems not in the library', async (button, doing, handler) => {
    const left: string[] = [];
    show(makeResult(['drums', 'bass']), { [handler]: () => left.push(handler) });
    fireEvent.click(screen.getByRole('button', { name: button }));
    const dialog = await screen.findByRole('dialog', { name: 'Discard Unsaved Stems?' });
    expect(dialog.textContent).toContain(
      `The 2 stems of “Song” are not saved to your library. ${doing} deletes them.`,
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep Stems' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(left).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: button }));
    const again = await screen.findByRole('dialog', { name: 'Discard Unsaved Stems?' });
    fireEvent.click(within(again).getByRole('button', { name: 'Discard Stems' }));
    await waitFor(() => expect(left).toEqual([handler]));
  });

  it('leaves at once when every stem is in the library', async () => {
    const pack = await addSamplePack({ name: 'Song Stems', samples: [] });
    const left: string[] = [];
    show(makeResult(['drums'], { packId: pack.id, packName: pack.name }), {
      onChooseAnother: () => left.push('another'),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Choose a Different Song' }));
    expect(left).toEqual(['another']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('what the results view reads of its stems', () => {
  // The thumbnail of a stem once its peaks arrived (it is a disabled button until then).
  const thumbnail = (label: string) =>
    waitFor(() => {
      const button = screen.getByRole('button', { name: `Play ${label}` });
      expect(button.hasAttribute('disabled')).toBe(false);
      return button;
    });
  const reads = () =>
    desktop.host.calls
      .filter((c) => c.name === 'stems_read_stem' || c.name === 'plugin:fs|read_file')
      .map((c) => ({ name: c.name, ...(c.args as { length?: number }) }));

  it('draws every thumbnail from the peaks the service answers, reading no stem bytes', async () => {
    const result = makeResult(['drums', 'bass', 'vocals']);
    show(result);
    for (const label of ['Drums', 'Bass', 'Vocals']) await thumbnail(label);
    const asked = desktop.host.calls.filter((c) => c.name === 'stems_stem_peaks');
    expect(asked.map((c) => c.args)).toEqual(
      result.stems.map((s) => ({ path: s.cachePath, columns: 800 })),
    );
    expect(reads()).toEqual([]);
  });

  // A context that records what is scheduled on it, with its clock held still.
  function fakeAudioContext() {
    const started: { when: number; frames: number; output: unknown }[] = [];
    const destination = { name: 'destination' };
    const ctx = {
      currentTime: 1,
      destination,
      createGain: () => ({
        gain: { value: 1 },
        connect: () => undefined,
        disconnect: () => undefined,
      }),
      createBuffer: (channels: number, length: number, sampleRate: number) => {
        const data = Array.from({ length: channels }, () => new Float32Array(length));
        return {
          numberOfChannels: channels,
          length,
          sampleRate,
          getChannelData: (c: number) => data[c],
        };
      },
      createBufferSource: () => {
        const node = {
          buffer: null as { length: number } | null,
          output: null as unknown,
          onended: null,
          connect: (to: unknown) => void (node.output = to),
          disconnect: () => undefined,
          start: (when: number) =>
            started.push({ when, frames: node.buffer!.length, output: node.output }),
          stop: () => undefined,
        };
        return node;
      },
    };
    vi.spyOn(audioContextManager, 'getAudioContext').mockResolvedValue(
      ctx as unknown as AudioContext,
    );
    vi.spyOn(audioContextManager, 'getContextSync').mockReturnValue(ctx as unknown as AudioContext);
    return { started, destination };
  }

  // 30 s of 16-bit stereo: 5.3 MB a stem.
  const longWav = (seed: number) =>
    encodeStemWav(
      Float32Array.from({ length: 30 * 44100 * 2 }, (_, i) => Math.sin(i * seed * 0.001) * 0.5),
      44100,
      2,
      16,
    );
  const pieceBytes = PIECE_SECONDS * 44100 * 2 * 2;

  it('auditions a stem a few seconds at a time, never reading it whole', async () => {
    const { started, destination } = fakeAudioContext();
    const result = resultWithJobFiles(desktop.files, ['drums', 'bass'], longWav, {
      durationSeconds: 30,
    });
    show(result);
    await thumbnail('Bass');
    fireEvent.click(await thumbnail('Drums'));
    await screen.findByRole('button', { name: 'Pause Drums' });
    await waitFor(() => expect(started).toHaveLength(PIECES_AHEAD + 1));
    // Back to back from the start, each piece four seconds.
    expect(started.map((s) => [s.when, s.frames, s.output])).toEqual(
      [0, 1, 2].map((k) => [1 + k * PIECE_SECONDS, PIECE_SECONDS * 44100, destination]),
    );
    expect(reads().every((r) => r.name === 'stems_read_stem' && r.length! <= pieceBytes)).toBe(
      true,
    );
    expect(reads()).toHaveLength(PIECES_AHEAD + 1);
  });

  it('plays all stems together, each piece of every stem at the same time', async () => {
    const { started } = fakeAudioContext();
    const result = resultWithJobFiles(desktop.files, ['drums', 'bass', 'vocals'], longWav, {
      durationSeconds: 30,
    });
    show(result);
    await thumbnail('Vocals');
    fireEvent.click(screen.getByRole('button', { name: 'Play All Stems' }));
    await screen.findByRole('button', { name: 'Pause' });
    await waitFor(() => expect(started).toHaveLength(3 * (PIECES_AHEAD + 1)));
    const times = [...new Set(started.map((s) => s.when))];
    expect(times).toEqual([0, 1, 2].map((k) => 1.03 + k * PIECE_SECONDS));
    for (const when of times) expect(started.filter((s) => s.when === when)).toHaveLength(3);
    expect(reads()).toHaveLength(3 * (PIECES_AHEAD + 1));
  });
});
