// The "Save selection as Sample Pack" dialog opens with the typing in its name field, its
// proposed name selected, so a name typed at once replaces it instead of being lost.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { FileManagerController } from '../loader/FileManagerController';
import { renderView } from '../testing/renderView';
import { SaveAsPackModal } from './SaveAsPackModal';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

// opening the dialog needs nothing of the page: the controller is asked only once saving
const controller = {} as FileManagerController;

function Dialog({ slots }: { slots: number[] | null }) {
  return (
    <MemoryRouter>
      <SaveAsPackModal slots={slots} onClose={() => undefined} controller={controller} />
    </MemoryRouter>
  );
}

it('puts the focus on the pack name, its proposed name selected, at every opening', async () => {
  const view = renderView(<Dialog slots={null} />);
  for (const slots of [[3, 4], [7]]) {
    view.rerender(<Dialog slots={slots} />);
    const field = await screen.findByRole('textbox', { name: 'Pack name' });
    await act(async () => {
      await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
    });
    expect(document.activeElement).toBe(field);
    const input = field as HTMLInputElement;
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, input.value.length]);
    fireEvent.change(input, { target: { value: 'Kicks' } });
    expect(input.value).toBe('Kicks');
    view.rerender(<Dialog slots={null} />);
  }
});
