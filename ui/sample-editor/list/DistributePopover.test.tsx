import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createAudioBuffer } from '../../audio';
import { loadAction } from '../state/testFixtures';
import type { EditorMode } from '../state/types';
import { renderSeeded, type SeededEditor } from '../testing/seededEditor';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { DistributePopover } from './DistributePopover';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

let seeded: SeededEditor;

function renderPopover(mode: EditorMode, count: number) {
  seeded = renderSeeded(
    [
      { type: 'SET_MIDI_NOTE_MAPPING', payload: 'C4' },
      { type: 'SET_MODE', payload: mode },
      ...Array.from({ length: count }, (_, i) =>
        loadAction(`s${i}.wav`, { audioBuffer: createAudioBuffer(4410, 1, 44100) }),
      ),
    ],
    <DistributePopover />,
  );
}

/** The roots in list order, so tests read what Apply did. */
const roots = () =>
  seeded
    .editor()
    .state.multisampleFiles.map((f) => f.rootNote)
    .join(',');
const applyButton = () => screen.getByRole('button', { name: 'Apply' }) as HTMLButtonElement;

async function open() {
  fireEvent.click(await screen.findByRole('button', { name: 'Distribute' }));
  await screen.findByText('Distribute Root Notes');
}

/** The input labelled `label` (a select's listbox carries the same label). */
const field = (label: string) =>
  screen.getByLabelText(label, { selector: 'input' }) as HTMLInputElement;

async function choose(label: string, option: string) {
  fireEvent.click(screen.getByLabelText(label, { selector: 'input[aria-haspopup="listbox"]' }));
  fireEvent.click(await screen.findByRole('option', { name: option }));
}

describe('Distribute Root Notes', () => {
  it('refuses a chromatic range too narrow for the samples and spreads them over a wide enough one', async () => {
    renderPopover('multisample', 4);
    await open();
    expect(screen.getByText('4 samples from D#3 to A#3')).toBeTruthy();
    await choose('From', 'C4 (60)');
    await choose('To', 'D4 (62)');
    expect(
      screen.getByText('Range too narrow for 4 samples (need at least 3 semitones)'),
    ).toBeTruthy();
    expect(applyButton().disabled).toBe(true);
    await choose('To', 'F#4 (66)');
    expect(applyButton().disabled).toBe(false);
    fireEvent.click(applyButton());
    const given = roots().split(',').map(Number);
    expect(given[0]).toBe(60);
    expect(given[3]).toBe(66);
    expect(new Set(given).size).toBe(4);
  });

  it('spreads over a scale from the start note moved down to the chosen root', async () => {
    renderPopover('multisample', 4);
    await open();
    fireEvent.click(within(screen.getByLabelText('Distribution')).getByText('Scale'));
    await choose('Root', 'D');
    expect((field('Start From') as HTMLInputElement).value).toBe('50');
    await choose('Scale', 'Major');
    expect(screen.getByText('4 samples across Major')).toBeTruthy();
    fireEvent.click(applyButton());
    expect(roots()).toBe('50,52,54,55');
  });

  it('in a kit starts on the pad grid scale and can start from the "." pad', async () => {
    renderPopover('kit', 3);
    await open();
    expect(screen.getByText('Using pad grid scale: Chromatic (12T)')).toBeTruthy();
    expect((field('Start From') as HTMLInputElement).value).toBe('Pad 1 (C4)');
    await choose('Start From', 'Pad . (A3)');
    fireEvent.click(applyButton());
    expect(roots()).toBe('57,58,59');
  });

  it('starts on Scale after the list switches from Melodic to Drum Kit', async () => {
    renderPopover('multisample', 2);
    await open();
    expect(screen.getByText(/2 samples from/)).toBeTruthy();
    seeded.dispatch({ type: 'SET_MODE', payload: 'kit', carrySample: true });
    expect(await screen.findByText('Using pad grid scale: Chromatic (12T)')).toBeTruthy();
  });
});
