// The recording panel's Stop: it asks first, saying how much of the session is kept; a
// dismissed question leaves the capture running with no note-off, a confirmed one ends it.
// "New Session" and "Reset Session" ask too before they discard recorded samples.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { AutoSamplerResults } from '../results/AutoSamplerResults';
import type { AutoSamplerAction } from '../state/types';
import { renderInSession } from '../testing/renderInSession';
import { fakeMidi, makeScript, type Script } from '../testing/scriptedRecorder';
import { AutoSamplerRecordingPanel } from './AutoSamplerRecordingPanel';

const holder = vi.hoisted(() => ({ script: null as Script | null }));
vi.mock('../capture/useAudioRecorder', async () => {
  const { useScriptedRecorder } = await import('../testing/scriptedRecorder');
  return { useAudioRecorder: () => useScriptedRecorder(holder.script!) };
});

beforeAll(() => stubMatchMedia());
beforeEach(() => localStorage.clear());
afterEach(() => cleanup());

async function renderRecording() {
  const script = makeScript();
  holder.script = script;
  const { midi, sent } = fakeMidi();
  renderInSession(
    [
      {
        type: 'SET_CONFIG',
        payload: {
          noteRange: { lowest: 48, highest: 51 },
          interval: 3,
          audioInputDeviceId: 'mic',
          midiOutputDeviceId: 'out0',
        },
      },
      { type: 'START_SESSION' },
    ],
    <AutoSamplerRecordingPanel webMidi={midi} />,
    { withoutTransitions: true },
  );
  await flush();
  return { script, sent };
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
const stopButton = () => screen.getByRole('button', { name: 'Stop the recording session' });

describe('the Stop confirmation', () => {
  it.each([
    ['its Cancel button', () => fireEvent.click(screen.getByRole('button', { name: /^Cancel/ }))],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' })],
  ])(
    'dismissed with %s keeps the note sounding; confirmed it sends the note-off and ends the session',
    async (_way, dismiss) => {
      const { script, sent } = await renderRecording();
      expect(sent).toEqual(['open out0', 'on 48 out0']);

      fireEvent.click(stopButton());
      const dialog = screen.getByRole('dialog', { name: 'Stop Recording?' });
      expect(dialog.textContent).toContain(
        'Progress will be saved for 0 of 2 samples, but incomplete samples will be lost.',
      );
      act(() => {
        dismiss();
      });
      await flush();
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(sent).toEqual(['open out0', 'on 48 out0']);
      expect(script.captures[0].settled).toBe(false);
      expect(stopButton()).toBeTruthy();

      fireEvent.click(stopButton());
      fireEvent.click(screen.getByRole('button', { name: 'Confirm stop recording' }));
      await flush();
      expect(sent).toEqual(['open out0', 'on 48 out0', 'off 48 out0']);
      expect(script.captures).toHaveLength(1);
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(screen.getByText('Ready to record')).toBeTruthy();
    },
  );
});

describe('the level alert', () => {
  const alertText = () =>
    document.querySelector('[role="alert"][aria-live="assertive"]')!.textContent;
  it('says nothing until a note was heard, then says it was too quiet', async () => {
    const { script } = await renderRecording();
    expect(script.levelMonitor).not.toBeNull();
    expect(alertText()).toBe('');
    act(() => script.levelMonitor!(0));
    expect(alertText()).toBe('');
    script.phase = 'recording';
    act(() => script.levelMonitor!(0.03));
    expect(alertText()).toBe('');
    script.phase = 'post-note';
    act(() => script.levelMonitor!(0));
    expect(alertText()).toBe('Audio level too low - increase gain');
  });
});

describe('the panel after the last note', () => {
  const silentSession = (heard: number[]) => [
    {
      type: 'SET_CONFIG' as const,
      payload: { noteRange: { lowest: 48, highest: 54 }, interval: 3 },
    },
    { type: 'START_SESSION' as const },
    ...[48, 51, 54].map((midiNote) =>
      heard.includes(midiNote)
        ? {
            type: 'PROCESS_SAMPLE_COMPLETE' as const,
            payload: {
              midiNote,
              audioBuffer: { duration: 1 } as AudioBuffer,
              wavData: Uint8Array.of(1),
            },
          }
        : { type: 'PROCESS_SAMPLE_SILENT' as const, payload: midiNote },
    ),
    { type: 'COMPLETE_SESSION' as const },
  ];
  it.each([
    [
      [],
      'Nothing Recorded',
      'No sound reached the audio input: check the audio input, then retake the notes below.',
    ],
    [
      [48, 54],
      'Recording Finished',
      '2 of 3 samples recorded. 1 note recorded nothing: check the audio input. Retake the other notes below.',
    ],
    [[48, 51, 54], 'Recording Complete', '3 samples recorded — use Export buttons below'],
  ])('with %j heard says "%s"', async (heard, title, line) => {
    holder.script = makeScript();
    renderInSession(silentSession(heard), <AutoSamplerRecordingPanel webMidi={fakeMidi().midi} />, {
      withoutTransitions: true,
    });
    await flush();
    const box = screen.getByLabelText(title);
    const shown = [...box.querySelectorAll('p')].map((p) => p.textContent);
    expect(shown).toEqual([title, line]);
    if (heard.length < 3) expect(shown.join(' ')).not.toMatch(/complete|success/i);
  });
});

describe('emptying an ended session', () => {
  // Notes 48, 51 and 54, each recorded (`complete`) or heard as nothing, then ended.
  const ended = (recorded: number[], end: AutoSamplerAction): AutoSamplerAction[] => [
    {
      type: 'SET_CONFIG',
      payload: { noteRange: { lowest: 48, highest: 54 }, interval: 3 },
    },
    { type: 'START_SESSION' },
    ...[48, 51, 54].map((midiNote): AutoSamplerAction =>
      recorded.includes(midiNote)
        ? {
            type: 'PROCESS_SAMPLE_COMPLETE',
            payload: {
              midiNote,
              audioBuffer: { duration: 1 } as AudioBuffer,
              wavData: Uint8Array.of(1),
            },
          }
        : { type: 'PROCESS_SAMPLE_SILENT', payload: midiNote },
    ),
    end,
  ];
  const views = [
    [
      'New Session',
      { type: 'COMPLETE_SESSION' } as const,
      'This session holds 2 samples. A new session starts empty and discards them. Export them first to keep them.',
    ],
    [
      'Reset Session',
      { type: 'ABORT_SESSION', payload: 'MIDI output disconnected' } as const,
      'This session holds 2 samples. Resetting the session discards them. Export them first to keep them.',
    ],
  ] as const;

  async function renderEnded(actions: AutoSamplerAction[]) {
    holder.script = makeScript();
    renderInSession(
      actions,
      <>
        <AutoSamplerRecordingPanel webMidi={fakeMidi().midi} />
        <AutoSamplerResults />
      </>,
      { withoutTransitions: true },
    );
    await flush();
  }
  const rows = () =>
    [...document.querySelectorAll('[data-note] .mantine-Badge-root')].map((b) => b.textContent);

  it.each(views)(
    '%s asks before it discards recorded samples, and Cancel keeps them',
    async (button, end, text) => {
      await renderEnded(ended([48, 54], end));
      expect(rows()).toEqual(['Complete', 'Silent', 'Complete']);
      fireEvent.click(screen.getByRole('button', { name: button }));
      await flush();
      const dialog = screen.getByRole('dialog', { name: 'Discard the Recorded Samples?' });
      expect(dialog.textContent).toContain(text);
      fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
      await flush();
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(rows()).toEqual(['Complete', 'Silent', 'Complete']);
      expect(screen.queryByText('Ready to record')).toBeNull();

      // Asked again and answered with the action's own button, the session is emptied.
      fireEvent.click(screen.getByRole('button', { name: button }));
      await flush();
      const again = screen.getByRole('dialog', { name: 'Discard the Recorded Samples?' });
      fireEvent.click(within(again).getByRole('button', { name: button }));
      await flush();
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(rows()).toEqual([]);
      expect(screen.getByText('Ready to record')).toBeTruthy();
    },
  );

  it.each(views)('%s with nothing recorded empties the session at once', async (button, end) => {
    await renderEnded(ended([], end));
    expect(rows()).toEqual(['Silent', 'Silent', 'Silent']);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(rows()).toEqual([]);
    expect(screen.getByText('Ready to record')).toBeTruthy();
  });
});
