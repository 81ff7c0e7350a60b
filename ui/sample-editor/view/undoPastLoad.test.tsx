// One Undo too many in a single-sample mode takes the sample out: the Undo and Redo buttons
// stay while there is something to undo or redo, and Redo brings the sample back.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { ContextualHelpProvider } from '../../core';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { useFileLoading } from '../loading/useFileLoading';
import { slotKey } from '../state/modeSwitch';
import { loadAction } from '../state/testFixtures';
import type { EditorMode } from '../state/types';
import { renderSeeded } from '../testing/seededEditor';
import { ModeBody } from './ModeBody';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

function Body() {
  const loader = useFileLoading();
  return <ModeBody loader={loader} onModeChange={() => undefined} />;
}

/** The button that reads `text` (its accessible name says what it would change). */
const button = (text: string) =>
  screen.queryAllByRole('button').find((b) => b.textContent === text) ?? null;

describe.each<EditorMode>(['single', 'pitched', 'loop'])('in the %s mode', (mode) => {
  it('keeps Redo offered after the load is undone, and Redo brings the sample back', () => {
    const editor = renderSeeded(
      [{ type: 'SET_MODE', payload: mode }, loadAction('hit.wav')],
      <ContextualHelpProvider>
        <Body />
      </ContextualHelpProvider>,
    );
    const loaded = () => !!editor.editor().state[slotKey(mode)!]?.audioBuffer;
    expect(loaded()).toBe(true);

    const press = (name: string) => {
      const shown = button(name);
      expect(shown, `the ${name} button`).not.toBeNull();
      act(() => {
        fireEvent.click(shown!);
      });
    };
    // one Undo too many: the load goes, and the sample with it
    press('Undo');
    expect(loaded()).toBe(false);
    expect(editor.editor().state.mode).toBe(mode);
    expect(button('Redo'), 'the Redo button').not.toBeNull();
    expect(button('Redo')).toHaveProperty('disabled', false);

    press('Redo');
    expect(loaded()).toBe(true);
  });

  it('shows no undo bar on an editor that has nothing to undo or redo', () => {
    renderSeeded(
      [],
      <ContextualHelpProvider>
        <Body />
      </ContextualHelpProvider>,
    );
    expect(button('Undo')).toBeNull();
    expect(button('Redo')).toBeNull();
  });
});
