import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { EditorMode, MultisampleFile } from '../state/types';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { SampleToolsPanel } from './SampleToolsPanel';
import type { EditorTools } from './useEditorTools';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

const sample = (name: string, seconds: number) =>
  ({
    name,
    duration: seconds,
    inPoint: 0,
    outPoint: seconds,
    loopStart: -1,
    loopEnd: -1,
    rootNote: 60,
    audioBuffer: { duration: seconds, sampleRate: 44100, numberOfChannels: 1 },
  }) as unknown as MultisampleFile;

/** The panel over recorded actions, so each test sees exactly what a dialog asked for. */
function renderPanel(mode: EditorMode, samples: MultisampleFile[]) {
  const tools = {
    isProcessing: false,
    selectedSample: samples[0],
    allSamples: mode === 'multisample' || mode === 'kit' ? samples : [],
    batchItems: samples.map((s, i) => ({
      name: s.name,
      note: `C${i + 3}`,
      buffer: s.audioBuffer,
    })),
    editorMode: mode,
    canUndo: false,
    canRedo: false,
    undoDescription: null,
    redoDescription: null,
    historyLength: 0,
    undo: vi.fn(),
    redo: vi.fn(),
    onTrimToMarkers: vi.fn(),
    onAutoChop: vi.fn(),
    onEqualChop: vi.fn(),
    onDetectPitch: vi.fn(),
    onOptimizeLoop: vi.fn(),
    onSnapToZeroCrossing: vi.fn(),
    onTimeStretch: vi.fn(),
    onTrimSilence: vi.fn(),
    onFadeIn: vi.fn(),
    onFadeOut: vi.fn(),
    onApplyEffect: vi.fn(),
    onBatchProcess: vi.fn(),
  } as unknown as EditorTools;
  render(
    <MantineProvider>
      <SampleToolsPanel tools={tools} />
    </MantineProvider>,
  );
  return tools;
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const dialog = async (title: string) => within(await screen.findByRole('dialog', { name: title }));

describe('tools panel dialogs', () => {
  it('refuses equal slices too short to play and passes an allowed count on', async () => {
    const tools = renderPanel('multisample', [sample('loop.wav', 0.3), sample('b.wav', 1)]);
    click('Chop');
    const chop = await dialog('Chop Sample');
    fireEvent.click(chop.getByText('Equal Slices'));
    fireEvent.click(chop.getByRole('button', { name: '16' }));
    expect(chop.getByText(/Each slice would be 19ms — too short to play back/)).toBeTruthy();
    expect((chop.getByRole('button', { name: 'Chop into 16' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.click(chop.getByRole('button', { name: '8' }));
    expect(chop.getByText(/lose some of their start to the device lead-in/)).toBeTruthy();
    fireEvent.click(chop.getByRole('button', { name: 'Chop into 8' }));
    expect(tools.onEqualChop).toHaveBeenCalledWith(8);
    expect(tools.onAutoChop).not.toHaveBeenCalled();
  });

  it('offers the kit counts and says that only eight of twelve slices export', async () => {
    renderPanel('kit', [sample('break.wav', 2), sample('b.wav', 1)]);
    click('Chop');
    const chop = await dialog('Chop Sample');
    fireEvent.click(chop.getByText('Equal Slices'));
    const counts = ['4', '8', '12', '16'].filter((n) => chop.queryByRole('button', { name: n }));
    expect(counts).toEqual(['4', '8', '12']);
    fireEvent.click(chop.getByRole('button', { name: '12' }));
    expect(
      chop.getByText(
        /Drum Kit mode shows 12 pads, but only 8 assigned samples export to the EP device\./,
      ),
    ).toBeTruthy();
  });

  it('keeps EQ closed to Apply until a band has gain, then sends only that band', async () => {
    const tools = renderPanel('single', [sample('a.wav', 1)]);
    click('Effects');
    fireEvent.click(await screen.findByText('EQ...'));
    const eq = await dialog('EQ');
    const apply = eq.getByRole('button', { name: 'Apply' }) as HTMLButtonElement;
    expect(apply.disabled).toBe(true);
    fireEvent.change(eq.getByLabelText('Mid Peak gain'), { target: { value: '3' } });
    expect(apply.disabled).toBe(false);
    fireEvent.click(apply);
    expect(tools.onApplyEffect).toHaveBeenCalledTimes(1);
    const op = vi.mocked(tools.onApplyEffect).mock.calls[0][0];
    expect(op).toMatchObject({ kind: 'eq' });
    expect((op as { bands: { gain: number; frequency: number }[] }).bands).toEqual([
      expect.objectContaining({ gain: 3, frequency: 1000 }),
    ]);
  });

  it('runs a fade from its dialog on the one sample with the chosen length and default curve', async () => {
    const tools = renderPanel('single', [sample('a.wav', 1)]);
    click('Fades');
    fireEvent.click(await screen.findByText('Fade Out...'));
    const fade = await dialog('Fade Out');
    fireEvent.change(fade.getByLabelText('Duration (seconds)'), { target: { value: '0.25' } });
    fireEvent.click(fade.getByRole('button', { name: 'Apply Fade Out' }));
    expect(tools.onApplyEffect).toHaveBeenCalledWith({
      kind: 'fadeOut',
      seconds: 0.25,
      curve: 'linear',
    });
  });
});

describe('apply to all', () => {
  it('is not offered for a single sample or outside the list layouts', () => {
    renderPanel('multisample', [sample('a.wav', 1)]);
    expect(screen.queryByLabelText('Apply to all')).toBeNull();
    cleanup();
    renderPanel('single', [sample('a.wav', 1)]);
    expect(screen.queryByLabelText('Apply to all')).toBeNull();
  });

  it('asks before reversing every sample and runs the batch only on confirmation', async () => {
    const tools = renderPanel('multisample', [
      sample('a.wav', 1),
      sample('b.wav', 1),
      { ...sample('c.wav', 1), audioBuffer: null } as unknown as MultisampleFile,
    ]);
    fireEvent.click(screen.getByLabelText('Apply to all'));
    click('Reverse');
    // The sample without audio is not counted.
    const confirm = await dialog('Batch Process 2 Samples');
    expect(confirm.getByText(/a\.wav/)).toBeTruthy();
    expect(confirm.queryByText(/c\.wav/)).toBeNull();
    expect(
      confirm.getByText(
        'This operation will be applied to all 2 samples. You can undo this action if needed.',
      ),
    ).toBeTruthy();
    expect(tools.onApplyEffect).not.toHaveBeenCalled();
    fireEvent.click(confirm.getByRole('button', { name: 'Process 2 Samples' }));
    expect(tools.onBatchProcess).toHaveBeenCalledWith({ kind: 'reverse' });
    expect(tools.onApplyEffect).not.toHaveBeenCalled();
  });

  it('leaves the one-sample tools alone when off; when on, Cancel runs nothing and normalise batches its level', async () => {
    const tools = renderPanel('kit', [sample('a.wav', 1), sample('b.wav', 1)]);
    click('Reverse');
    expect(tools.onApplyEffect).toHaveBeenCalledWith({ kind: 'reverse' });
    fireEvent.click(screen.getByLabelText('Apply to all'));
    click('Reverse');
    fireEvent.click(
      (await dialog('Batch Process 2 Samples')).getByRole('button', { name: 'Cancel' }),
    );
    click('Normalise');
    const normalise = await dialog('Normalize Audio');
    fireEvent.change(normalise.getByLabelText('Target Level'), { target: { value: '-3' } });
    fireEvent.click(normalise.getByRole('button', { name: 'Apply' }));
    const confirm = await dialog('Batch Process 2 Samples');
    fireEvent.click(confirm.getByRole('button', { name: 'Process 2 Samples' }));
    expect(tools.onBatchProcess).toHaveBeenCalledTimes(1);
    expect(tools.onBatchProcess).toHaveBeenCalledWith({
      kind: 'normalize',
      mode: 'peak',
      level: -3,
    });
    expect(tools.onApplyEffect).toHaveBeenCalledTimes(1);
  });
});
