import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { MidiNoteEvent } from '../../midi-input';
import { createAudioBuffer } from '../../audio';
import { loadAction } from '../state/testFixtures';
import { renderSeeded } from '../testing/seededEditor';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { PianoKeyboard } from './PianoKeyboard';
import { zoneLabelPlacement } from './zoneLabelFit';

// A test stands in its own MIDI input for the service's hook; the others use the real one.
const fakeMidi = vi.hoisted(() => ({ use: null as null | (() => unknown) }));
vi.mock('../../midi-input', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../midi-input')>();
  return { ...actual, useWebMidi: () => (fakeMidi.use ?? actual.useWebMidi)() };
});

beforeAll(() => stubMatchMedia());
afterEach(() => {
  cleanup();
  fakeMidi.use = null;
});

function renderKeyboard(props: Parameters<typeof PianoKeyboard>[0], roots = [48, 60, 72]) {
  return renderSeeded(
    [
      { type: 'SET_MODE', payload: 'multisample' },
      ...roots.map((root, i) =>
        loadAction(`zone${i}.wav`, { root, audioBuffer: createAudioBuffer(4410, 1, 44100) }),
      ),
    ],
    <PianoKeyboard {...props} />,
  );
}

const key = (note: number) => document.querySelector(`[data-note="${note}"]`) as HTMLElement;

describe('on-screen keyboard', () => {
  it('maps three zones, draws the lane and plays by pointer', async () => {
    const onKeyClick = vi.fn();
    const onKeyRelease = vi.fn();
    renderKeyboard({ onKeyClick, onKeyRelease });
    await screen.findByText('3 / 8 loaded');
    expect(document.querySelectorAll('[data-mapped]')).toHaveLength(128);
    expect(document.querySelectorAll('[data-zone-index]')).toHaveLength(3);
    expect(screen.getAllByRole('slider')).toHaveLength(2);
    expect(key(60).getAttribute('aria-label')).toMatch(/^C[34], sample loaded$/);
    fireEvent.pointerDown(key(60));
    expect(onKeyClick).toHaveBeenCalledWith(60);
    expect(key(60).getAttribute('aria-label')).toMatch(/^C[34], sample loaded, playing$/);
    fireEvent.pointerUp(key(60));
    expect(onKeyRelease).toHaveBeenCalledWith(60);
  });

  it('says under the keyboard that a clicked key has no sample, until a sample reaches it', async () => {
    const onKeyClick = vi.fn();
    const seeded = renderKeyboard({ onKeyClick }, []);
    await screen.findByText('0 / 8 loaded');
    const status = () => screen.getByTestId('keyboard-empty-key').textContent;
    expect(status()).toBe('');
    fireEvent.pointerDown(key(62));
    expect(onKeyClick).not.toHaveBeenCalled();
    expect(status()).toMatch(
      /^D[34] has no sample\. Drop an audio file on the key to load it there, or use Add Samples\.$/,
    );
    seeded.dispatch(
      loadAction('zone.wav', { root: 60, audioBuffer: createAudioBuffer(4410, 1, 44100) }),
    );
    await screen.findByText('1 / 8 loaded');
    expect(status()).toBe('');
  });

  it('plays from computer keys without retriggering held keys, and not while typing', async () => {
    const onKeyClick = vi.fn();
    const onKeyRelease = vi.fn();
    renderKeyboard({ onKeyClick, onKeyRelease });
    await screen.findByText('3 / 8 loaded');
    fireEvent.keyDown(window, { code: 'KeyA' });
    fireEvent.keyDown(window, { code: 'KeyA', repeat: true });
    fireEvent.keyUp(window, { code: 'KeyA' });
    expect(onKeyClick.mock.calls).toEqual([[60]]);
    expect(onKeyRelease.mock.calls).toEqual([[60]]);
    fireEvent.keyDown(window, { code: 'KeyX' });
    fireEvent.keyDown(window, { code: 'KeyJ' });
    expect(onKeyClick).toHaveBeenLastCalledWith(83);
    const field = document.createElement('input');
    document.body.appendChild(field);
    fireEvent.keyDown(field, { code: 'KeyS' });
    expect(onKeyClick).toHaveBeenCalledTimes(2);
    field.remove();
  });

  it('at octave 8 shows and plays only the eight keys up to 127', async () => {
    const onKeyClick = vi.fn();
    renderKeyboard({ onKeyClick });
    await screen.findByText('3 / 8 loaded');
    for (let i = 0; i < 7; i++) fireEvent.keyDown(window, { code: 'KeyX' });
    const strip = screen.getByTestId('computer-key-strip');
    expect(strip.textContent).toBe('Z ◀AWSEDFTG');
    fireEvent.keyDown(window, { code: 'KeyG' });
    fireEvent.keyDown(window, { code: 'KeyH' });
    expect(onKeyClick.mock.calls).toEqual([[127]]);
  });

  it('lights a MIDI note for at least 120 ms while releasing its sound at note-off', async () => {
    let handler: ((event: Pick<MidiNoteEvent, 'type' | 'note' | 'velocity'>) => void) | null = null;
    const channels: (number | undefined)[] = [];
    fakeMidi.use = () => ({
      state: {
        isInitialized: true,
        isConnecting: false,
        devices: [{ id: 'in', name: 'Keys', type: 'input', state: 'connected' }],
      },
      initialize: () => {},
      refreshDevices: () => {},
      onMidiEvent: (h: NonNullable<typeof handler>, channel?: number) => {
        handler = h;
        channels.push(channel);
        return () => {
          handler = null;
        };
      },
    });
    const onKeyClick = vi.fn();
    const onKeyRelease = vi.fn();
    renderKeyboard({ onKeyClick, onKeyRelease });
    await screen.findByText('3 / 8 loaded');
    expect(handler).not.toBeNull();
    expect(channels[0]).toBeUndefined();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      act(() => handler!({ type: 'noteon', note: 64, velocity: 90 }));
      expect(onKeyClick).toHaveBeenCalledWith(64);
      act(() => {
        vi.advanceTimersByTime(30);
      });
      act(() => handler!({ type: 'noteon', note: 64, velocity: 0 }));
      expect(onKeyRelease).toHaveBeenCalledWith(64);
      act(() => {
        vi.advanceTimersByTime(85);
      });
      expect(key(64).getAttribute('aria-label')).toContain('playing');
      act(() => {
        vi.advanceTimersByTime(10);
      });
      expect(key(64).getAttribute('aria-label')).not.toContain('playing');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('zone names on the lane', () => {
  // 7 px a character: "E4" is 14 px, with its padding a 20 px chip.
  const width = (text: string) => text.length * 7;
  it.each([
    ['a wide zone keeps the usual left gap', 'C#4', 200, 6],
    ['a tight zone centres the chip', 'E4', 24, 2],
    ['a zone one pixel short shows no name', 'E4', 21, null],
    ['a key-wide zone cannot hold a sharp', 'F#4', 24, null],
  ] as const)('%s', (_, text, band, left) => {
    expect(zoneLabelPlacement(text, band, 'sans-serif', width)).toBe(left);
  });
});
