// Typing the sample's name renders the name field only: renders of the list rows, the
// keyboard's zone lane and the sound knobs, and drawings of the list's waveforms, are counted
// while a name is typed.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider } from '../../core';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { createAudioBuffer } from '../../audio';
import { useFileLoading } from '../loading/useFileLoading';
import { useMultisample } from '../state/MultisampleProvider';
import { loadAction } from '../state/testFixtures';
import { renderSeeded } from '../testing/seededEditor';
import { DurationBox } from './DurationBox';
import { ModeBody } from './ModeBody';
import { ModeBox } from './ModeBox';
import { OutputSettingsPanel } from './OutputSettingsPanel';
import { SoundParamsPanel } from './SoundParamsPanel';
import { useModeChange } from './useModeChange';

/** Renders of the counted views, by name. */
const renders = vi.hoisted(() => new Map<string, number>());
const count = (name: string) => renders.set(name, (renders.get(name) ?? 0) + 1);

// Each list row draws one assign button; the keyboard draws one zone lane; the sound panel
// draws its knobs. Counting those counts the rows, the keyboard and the panel.
vi.mock('../list/RowControls', async (importOriginal) => {
  const real = await importOriginal<typeof import('../list/RowControls')>();
  return {
    ...real,
    AssignButton: (props: Parameters<typeof real.AssignButton>[0]) => {
      count('row');
      return real.AssignButton(props);
    },
  };
});
vi.mock('../keyboard/KeyboardZoneEditor', async (importOriginal) => {
  const real = await importOriginal<typeof import('../keyboard/KeyboardZoneEditor')>();
  return {
    KeyboardZoneEditor: () => {
      count('keyboard');
      return real.KeyboardZoneEditor();
    },
  };
});
vi.mock('./LiveKnob', async (importOriginal) => {
  const real = await importOriginal<typeof import('./LiveKnob')>();
  return {
    LiveKnob: (props: Parameters<typeof real.LiveKnob>[0]) => {
      count('knob');
      return real.LiveKnob(props);
    },
  };
});

beforeAll(() => stubMatchMedia());
beforeEach(() => renders.clear());
afterEach(cleanup);

const SAMPLES = 12;

/** Stands in for the screen: it hears every change of the document, as the screen does. */
function Screen() {
  useMultisample();
  const loader = useFileLoading();
  const onModeChange = useModeChange();
  return (
    <>
      <ModeBox onModeChange={onModeChange} disabled={false} />
      <ModeBody loader={loader} onModeChange={onModeChange} />
      <SoundParamsPanel showPitch />
      <DurationBox />
      <OutputSettingsPanel />
    </>
  );
}

function renderScreen() {
  return renderSeeded(
    [
      { type: 'SET_MODE', payload: 'multisample' },
      ...Array.from({ length: SAMPLES }, (_, i) =>
        loadAction(`take${i}.wav`, {
          root: 40 + i * 3,
          audioBuffer: createAudioBuffer(4410, 2, 44100),
        }),
      ),
    ],
    <ContextualHelpProvider>
      <Screen />
    </ContextualHelpProvider>,
  );
}

const counts = () => ({
  row: renders.get('row') ?? 0,
  keyboard: renders.get('keyboard') ?? 0,
  knob: renders.get('knob') ?? 0,
});

/**
 * The counts once the screen has settled: a render that an effect or a promise started after
 * the rows appeared (the keyboard measuring itself, a status arriving) lands before the
 * counting begins, not in the middle of it.
 */
async function settledCounts() {
  let last = counts();
  for (let round = 0; round < 20; round++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    const now = counts();
    if (JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
  throw new Error(`the screen never settled: ${JSON.stringify(last)}`);
}

describe('typing the sample name', () => {
  it('renders none of the rows, the keyboard or the knobs', async () => {
    const seeded = renderScreen();
    expect(await screen.findAllByTestId('sample-row')).toHaveLength(SAMPLES);
    const before = await settledCounts();
    expect(before.row).toBeGreaterThanOrEqual(SAMPLES);
    expect(before.keyboard).toBeGreaterThan(0);
    expect(before.knob).toBeGreaterThan(0);

    const name = screen.getByLabelText('Sample Name') as HTMLInputElement;
    let typed = '';
    for (const letter of 'Bright Pad') {
      typed += letter;
      act(() => {
        fireEvent.change(name, { target: { value: typed } });
      });
    }

    expect(seeded.editor().state.presetName).toBe('Bright Pad');
    expect(name.value).toBe('Bright Pad');
    expect(counts()).toEqual(before);
  });

  it('shows the list waveforms as pictures and draws none of them again', async () => {
    // A drawing context that takes every call, so the pictures are drawn and counted.
    const context = new Proxy({}, { get: () => () => {}, set: () => true });
    const drawn = vi
      .spyOn(HTMLCanvasElement.prototype, 'getContext')
      .mockImplementation(() => context as CanvasRenderingContext2D);
    let pictures = 0;
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(
      () => `data:image/png;base64,${btoa(String(++pictures))}`,
    );
    try {
      renderScreen();
      const table = await screen.findByRole('table', { name: 'Loaded samples' });
      await settledCounts();
      // Each canvas on screen is a layer the browser composites at every frame.
      const canvasesShown = [...table.querySelectorAll('canvas')].filter(
        (c) => c.style.display !== 'none',
      );
      expect(canvasesShown).toHaveLength(0);
      const images = table.querySelectorAll('img[alt^="Waveform visualization"]');
      expect(images).toHaveLength(SAMPLES);
      expect(new Set([...images].map((i) => i.getAttribute('src'))).size).toBe(SAMPLES);
      const draws = drawn.mock.calls.length;
      expect(draws).toBeGreaterThanOrEqual(SAMPLES);

      const name = screen.getByLabelText('Sample Name') as HTMLInputElement;
      for (const typed of ['B', 'Br', 'Bri', 'Brig']) {
        act(() => {
          fireEvent.change(name, { target: { value: typed } });
        });
      }
      expect(name.value).toBe('Brig');
      expect(drawn.mock.calls.length).toBe(draws);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it('renders the one row whose sample changed, not the others', async () => {
    const seeded = renderScreen();
    await screen.findAllByTestId('sample-row');
    const before = await settledCounts();
    // The last sample keeps its place in root order; only its own row has anything new.
    seeded.dispatch({
      type: 'UPDATE_FILE',
      payload: { index: SAMPLES - 1, updates: { inPoint: 0.01 } },
    });
    const after = counts();
    expect(after.row - before.row).toBe(1);
    expect(after.knob).toBe(before.knob);
  });
});
