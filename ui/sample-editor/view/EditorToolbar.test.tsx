// The toolbar's "Add Samples": when it is switched off it says why and what to do next.
import { cleanup, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { createAudioBuffer } from '../../audio';
import { loadAction } from '../state/testFixtures';
import type { MultisampleAction } from '../state/types';
import { renderSeeded } from '../testing/seededEditor';
import { EditorToolbar } from './EditorToolbar';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

function renderToolbar(actions: MultisampleAction[], loading = false) {
  return renderSeeded(
    [{ type: 'SET_MODE', payload: 'multisample' }, ...actions],
    <EditorToolbar
      loading={loading}
      addInput={createRef()}
      onAddFiles={() => {}}
      onReplaceFile={() => {}}
      showStems={false}
      onExtractStems={() => {}}
      onClearAll={() => {}}
    />,
  );
}

const addButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Add Samples' });
// A sample of real audio `seconds` long.
const sample = (name: string, seconds: number) =>
  loadAction(name, {
    seconds,
    audioBuffer: createAudioBuffer(Math.round(seconds * 8000), 1, 8000),
  });

describe('Add Samples', () => {
  it.each([
    ['an import is running', [], true, 'available again when this import finishes'],
    [
      'the samples fill the duration limit',
      [sample('long.wav', 12), sample('longer.wav', 9)],
      false,
      'Trim or remove samples, or turn on "2x Speed"',
    ],
    [
      'the list is full',
      Array.from({ length: 24 }, (_, i) => sample(`s${i}.wav`, 0.1)),
      false,
      'Remove a sample to add another.',
    ],
  ] as const)('is off and says why when %s', async (_, actions, loading, reason) => {
    renderToolbar([...actions], loading);
    await screen.findByRole('button', { name: 'Add Samples' });
    const button = addButton();
    expect(button.disabled).toBe(true);
    const note = screen.getByTestId('add-samples-blocked');
    expect(note.textContent).toContain(reason);
    expect(button.getAttribute('aria-describedby')).toBe(note.id);
  });

  it('is on without a note while samples can be added', async () => {
    renderToolbar([sample('short.wav', 2)]);
    await screen.findByRole('button', { name: 'Add Samples' });
    expect(addButton().disabled).toBe(false);
    expect(screen.queryByTestId('add-samples-blocked')).toBeNull();
    expect(addButton().hasAttribute('aria-describedby')).toBe(false);
  });
});
