// The recovery offer shows every tool's saved work at once, in the tool's own words, names what
// cannot be recovered, and recovers only the sessions left ticked.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RecoverableTool } from '../../core/registry';
import type { SessionFinding } from '../../core/sessions/sessionRecord';
import type { RecoverableSession, SessionType } from '../../core/sessions/sessionStore';
import { RecoverSessionDialog } from './RecoverSessionDialog';

afterEach(cleanup);

const session = (type: SessionType, id: string, itemCount: number): RecoverableSession => ({
  metadata: { id, type, createdAt: 0, updatedAt: Date.now(), lastAction: 'x', itemCount },
  state: {},
});
const whole = (s: RecoverableSession): SessionFinding => ({ ok: true, session: s });

function show(
  findings: SessionFinding[],
  tools: Partial<Record<SessionType, RecoverableTool>> = {},
) {
  const onRecover = vi.fn();
  const onDiscard = vi.fn();
  render(
    <MantineProvider>
      <RecoverSessionDialog
        findings={findings}
        tools={tools}
        onRecover={onRecover}
        onDiscard={onDiscard}
      />
    </MantineProvider>,
  );
  return { onRecover, onDiscard };
}

describe('the recovery offer', () => {
  it('counts one file as "1 file" and uses a tool\'s own words when it gives them', () => {
    const editor: RecoverableTool = {
      checkForRecoverableSession: vi.fn(),
      recoverSession: vi.fn(),
      summarise: () => ({
        kind: 'Sample Editor (Oneshot)',
        items: '1 sample',
        restores: ['The loaded sample'],
      }),
    };
    show([whole(session('batch_processor', 'b', 1)), whole(session('multisample', 'm', 1))], {
      multisample: editor,
    });
    const batch = screen.getByTestId('recover-batch_processor');
    expect(within(batch).getByText('1 file')).toBeTruthy();
    const edits = screen.getByTestId('recover-multisample');
    expect(within(edits).getAllByText('Sample Editor (Oneshot)')).toHaveLength(1);
    expect(within(edits).getByText('1 sample')).toBeTruthy();
    expect(within(edits).getByText('The loaded sample')).toBeTruthy();
    expect(screen.queryByText(/Multisample Editor/)).toBeNull();
  });

  it('offers several sessions at once and recovers only those left ticked', () => {
    const { onRecover } = show([
      whole(session('autosampler', 'a', 3)),
      whole(session('batch_processor', 'b', 31)),
    ]);
    expect(screen.getByText('Recover Previous Sessions?')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Recover the Auto-Sampler session'));
    fireEvent.click(screen.getByRole('button', { name: 'Recover the chosen sessions' }));
    expect(onRecover).toHaveBeenCalledWith(new Set(['b']));
  });

  it('names a session that cannot be recovered, and offers only Start Fresh when nothing can', () => {
    const { onDiscard } = show([
      {
        ok: false,
        damaged: {
          id: 'b',
          type: 'batch_processor',
          updatedAt: null,
          reason:
            'The saved Batch Processor session is damaged: entry state.queue[2], field "file" holds an object where a file belongs.',
        },
      },
    ]);
    expect(screen.getByText('Saved Session Cannot Be Recovered')).toBeTruthy();
    const card = screen.getByTestId('damaged-batch_processor');
    expect(card.textContent).toContain('The Batch Processor session cannot be recovered');
    expect(card.textContent).toContain('field "file" holds an object where a file belongs');
    expect(screen.queryByRole('button', { name: /Recover/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Discard previous session' }));
    expect(onDiscard).toHaveBeenCalled();
  });
});
