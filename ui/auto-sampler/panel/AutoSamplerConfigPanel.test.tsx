// The panel's Test Note: like a capture, it opens the chosen output first, so a closed port's
// first send does not hold the note-on back while the note-off keeps its time.
import { notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { WebMidiApi } from '../../midi-input';
import { renderInSession } from '../testing/renderInSession';
import { fakeMidi } from '../testing/scriptedRecorder';
import { AutoSamplerConfigPanel, TEST_NOTE_LENGTH_MS } from './AutoSamplerConfigPanel';

beforeAll(() => {
  stubMatchMedia();
  // One labelled input, so the panel settles without asking for the microphone.
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => [
        { deviceId: 'mic', groupId: 'g', kind: 'audioinput', label: 'Desk Mic' },
      ],
      addEventListener() {},
      removeEventListener() {},
    },
  });
});
beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  // The notification store outlives a render.
  notifications.clean();
  vi.useRealTimers();
});

const flush = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
const wait = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

async function renderPanel(midi: WebMidiApi) {
  renderInSession(
    [{ type: 'SET_CONFIG', payload: { midiOutputDeviceId: 'out0', midiChannel: 3, velocity: 90 } }],
    <AutoSamplerConfigPanel webMidi={midi} />,
    { withoutTransitions: true },
  );
  await flush();
  fireEvent.click(screen.getByRole('button', { name: /^Test Note/ }));
  await flush();
}

describe('Test Note', () => {
  it('waits for the chosen output to open, then plays its half second on it', async () => {
    const { midi, sent } = fakeMidi();
    let opened!: (ok: boolean) => void;
    vi.mocked(midi.openOutput).mockImplementationOnce((id) => {
      sent.push(`open ${id}`);
      return new Promise((resolve) => (opened = resolve));
    });
    await renderPanel(midi);
    // Nothing goes out while the port opens, however long that takes.
    expect(sent).toEqual(['open out0']);
    await wait(2 * TEST_NOTE_LENGTH_MS);
    expect(sent).toEqual(['open out0']);

    await act(async () => opened(true));
    expect(sent).toEqual(['open out0', 'on 60 out0']);
    expect(midi.sendNoteOn).toHaveBeenCalledWith(60, 90, 3, 'out0');
    expect(screen.getByText('Test Note Sent')).toBeTruthy();
    await wait(TEST_NOTE_LENGTH_MS - 1);
    expect(sent).toEqual(['open out0', 'on 60 out0']);
    await wait(1);
    expect(sent).toEqual(['open out0', 'on 60 out0', 'off 60 out0']);
    expect(midi.sendNoteOff).toHaveBeenCalledWith(60, 0, 3, 'out0');
  });

  it('still tries the note when the output will not open, and says so when nothing was sent', async () => {
    const { midi, sent } = fakeMidi();
    vi.mocked(midi.openOutput).mockResolvedValueOnce(false);
    vi.mocked(midi.sendNoteOn).mockReturnValueOnce(false);
    await renderPanel(midi);
    expect(midi.sendNoteOn).toHaveBeenCalledWith(60, 90, 3, 'out0');
    expect(screen.getByText('Failed to send test note')).toBeTruthy();
    expect(screen.queryByText('Test Note Sent')).toBeNull();
    await wait(TEST_NOTE_LENGTH_MS);
    expect(sent).toEqual(['off 60 out0']);
  });
});
