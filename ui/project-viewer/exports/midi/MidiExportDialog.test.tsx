import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../../core/testing/matchMedia';
import { buildProject, note, pad } from '../../testing/projectBuilder';

// The save dialog's answer, as the platform would give it.
const saveAnswer = vi.hoisted(() => ({ result: 'cancelled' as string, names: [] as string[] }));
vi.mock('../../../core', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  shareFile: async (_data: unknown, name: string) => {
    saveAnswer.names.push(name);
    return saveAnswer.result;
  },
}));

const { MidiExportDialog } = await import('./MidiExportDialog');

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

const project = buildProject({
  name: 'Beat/1',
  pads: { a: [pad(1, 5, { soundName: 'Kick' })] },
  patterns: { a01: [note(0, 1)] },
  scenes: [[1, 0, 0, 0]],
});

function renderDialog(onExported: () => void) {
  render(
    <MantineProvider>
      <MidiExportDialog
        opened
        onClose={() => undefined}
        project={project}
        projectName="Beat/1"
        padLanes={null}
        sceneCount={1}
        onExported={onExported}
      />
    </MantineProvider>,
  );
}

describe('MIDI export dialog outcome', () => {
  it.each([
    ['a dismissed save returns to idle without a message', 'cancelled', 0, null],
    ['a saved file reports success', 'downloaded', 1, 'MIDI files exported successfully.'],
  ])('%s', async (_, result, exported, message) => {
    saveAnswer.result = result;
    saveAnswer.names.length = 0;
    const onExported = vi.fn();
    renderDialog(onExported);
    expect(
      screen.getByText('Switch to the Timeline tab to enable per-pad selection.'),
    ).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Export MIDI' }));
    });
    expect(saveAnswer.names).toEqual(['Beat_1_MIDI.zip']);
    expect(onExported).toHaveBeenCalledTimes(exported);
    expect(screen.queryByRole('alert')).toBeNull();
    if (message) expect(screen.getByText(message)).toBeTruthy();
    else expect(screen.queryByText('MIDI files exported successfully.')).toBeNull();
    const button = screen.getByRole('button', { name: 'Export MIDI' }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
  });
});
