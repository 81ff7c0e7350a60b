// The set-up guide: instructions per system, the first open item and notice, and the collapsed
// flag kept in its cookie across visits.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider, type UserAgentOs } from '../../core';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { detectSetup } from '../page/useSetupDetection';
import { GUIDE_COOKIE, LoopbackSetupGuide } from './LoopbackSetupGuide';

let narrow = false;
beforeAll(() => stubMatchMedia((query) => narrow && query === '(max-width: 768px)'));
beforeEach(() => {
  document.cookie = `${GUIDE_COOKIE}=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/`;
  narrow = false;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const show = (platform: UserAgentOs, loopback = false, midi = false) =>
  render(
    <MantineProvider>
      <ContextualHelpProvider>
        <LoopbackSetupGuide
          hasLoopbackDevice={loopback}
          hasMidiDevices={midi}
          platform={platform}
          testNoteName="C4"
        />
      </ContextualHelpProvider>
    </MantineProvider>,
  );

const HEADINGS = {
  windows: ['Windows: VoiceMeeter', 'Windows: loopMIDI'],
  macos: ['macOS: BlackHole', 'macOS: IAC Driver (Built-in)'],
  linux: ['Linux: PipeWire or PulseAudio Loopback', 'Linux: ALSA Virtual MIDI (Built-in)'],
};
const shownHeadings = () =>
  Object.values(HEADINGS)
    .flat()
    .filter((h) => screen.queryAllByText(h).length > 0);

describe('loopback set-up guide', () => {
  it.each([
    ['windows', 'Windows', HEADINGS.windows],
    ['macos', 'macOS', HEADINGS.macos],
    ['linux', 'Linux', HEADINGS.linux],
    ['unknown', 'Unknown OS', Object.values(HEADINGS).flat()],
  ] as const)(
    "on %s shows the badge %j and only that system's instructions",
    (os, badge, headings) => {
      show(os);
      expect(screen.getByText(badge)).toBeTruthy();
      // open the MIDI item too, so both instruction tables are in the document
      fireEvent.click(screen.getByRole('button', { name: /Virtual MIDI Setup/ }));
      expect(shownHeadings().sort()).toEqual([...headings].sort());
    },
  );

  it('with nothing detected opens "Audio Loopback Setup", marks both Required and shows the notice', () => {
    show('linux');
    const audio = screen.getByRole('button', { name: /Audio Loopback Setup/ });
    expect(audio.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getAllByText('Required')).toHaveLength(2);
    expect(screen.getByText(/you need audio loopback and virtual MIDI software/)).toBeTruthy();
    expect(screen.getByText('Audio Loopback Not Detected')).toBeTruthy();
    expect(screen.getByText('MIDI Devices Not Found')).toBeTruthy();
    cleanup();
    show('linux', true, true);
    expect(screen.queryAllByText('Required')).toHaveLength(0);
    expect(screen.queryByText(/you need audio loopback/)).toBeNull();
    expect(screen.getByText('MIDI Devices Available')).toBeTruthy();
  });

  it('names the note the Test Note button sends', () => {
    show('linux');
    fireEvent.click(screen.getByRole('button', { name: /Testing Your Setup/ }));
    expect(screen.getByText('Test Note (C4)')).toBeTruthy();
    expect(screen.queryByText(/Test Note \(C3\)/)).toBeNull();
  });

  it('stays collapsed after leaving and coming back, through its cookie', () => {
    show('linux');
    fireEvent.click(screen.getByRole('button', { name: 'Hide Guide' }));
    expect(document.cookie).toContain(`${GUIDE_COOKIE}=true`);
    cleanup();
    show('linux');
    expect(screen.getByRole('button', { name: 'Show Guide' })).toBeTruthy();
  });

  it('stacks the signal flow in a column at 768 px and below', () => {
    narrow = true;
    show('linux');
    fireEvent.click(screen.getByRole('button', { name: /Signal Flow/ }));
    expect(screen.getByTestId('signal-flow').getAttribute('data-layout')).toBe('column');
  });
});

describe('set-up detection', () => {
  it('finds a loopback input by its label and a MIDI output; a refused MIDI request reads as none', async () => {
    vi.stubGlobal('navigator', {
      mediaDevices: {
        enumerateDevices: async () => [
          { kind: 'audioinput', label: 'BlackHole 2ch' },
          { kind: 'audiooutput', label: 'Speakers' },
        ],
      },
      requestMIDIAccess: async () => ({ outputs: new Map([['a', {}]]) }),
    });
    const none = { hasLoopbackDevice: false, hasMidiDevices: false };
    expect(await detectSetup(none)).toEqual({ hasLoopbackDevice: true, hasMidiDevices: true });
    vi.stubGlobal('navigator', {
      mediaDevices: { enumerateDevices: async () => [{ kind: 'audioinput', label: '' }] },
      requestMIDIAccess: async () => {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    expect(await detectSetup({ hasLoopbackDevice: true, hasMidiDevices: true })).toEqual(none);
  });
});
