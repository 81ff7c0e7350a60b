// Stored settings that arrive late (the desktop store answers through the bridge) must not undo
// what the user set meanwhile; the fields the user left alone still come back.
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BROWSER_PREFERENCES_KEY, loadPreferences } from '../../core';
import { AutoSamplerProvider, useAutoSampler } from './AutoSamplerProvider';

// Both reads wait for the test to open the gate, then read the real store.
const gate = vi.hoisted(() => ({ open: (): void => undefined, opened: Promise.resolve() }));
vi.mock('../../core', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core')>();
  return {
    ...real,
    getAutoSamplerDevicePreferences: () =>
      gate.opened.then(() => real.getAutoSamplerDevicePreferences()),
    getAutoSamplerProcessingPreferences: () =>
      gate.opened.then(() => real.getAutoSamplerProcessingPreferences()),
  };
});

const wrapper = ({ children }: { children: ReactNode }) => (
  <AutoSamplerProvider>{children}</AutoSamplerProvider>
);
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

const STORED = {
  autoSamplerAudioInputDeviceId: 'old-mic',
  autoSamplerMidiOutputDeviceId: 'old-synth',
  autoSamplerMidiChannel: 5,
  autoSamplerVelocity: 90,
  autoSamplerNormalizeEnabled: true,
  autoSamplerNormalizeLevel: -6,
  autoSamplerTrimSilenceEnabled: true,
  autoSamplerTrimSilenceThreshold: -50,
  autoSamplerOutputSampleRate: 22050,
  autoSamplerOutputChannels: 1,
  autoSamplerInputGain: 1,
};

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(BROWSER_PREFERENCES_KEY, JSON.stringify(STORED));
  gate.opened = new Promise<void>((resolve) => (gate.open = resolve));
});
afterEach(() => cleanup());

describe('stored settings read after the user has already chosen', () => {
  it('keeps the picks and restores only the untouched fields', async () => {
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    act(() => result.current.dispatch({ type: 'SET_AUDIO_INPUT_DEVICE', payload: 'usb-mic' }));
    act(() => result.current.dispatch({ type: 'SET_MIDI_CHANNEL', payload: 3 }));
    act(() => result.current.dispatch({ type: 'SET_NORMALIZE_LEVEL', payload: -3 }));
    await act(async () => gate.open());
    await settle();

    expect(result.current.state.config).toMatchObject({
      audioInputDeviceId: 'usb-mic',
      midiChannel: 3,
      normalizeLevel: -3,
      // left alone, so the stored values still come back
      midiOutputDeviceId: 'old-synth',
      velocity: 90,
      trimSilenceThreshold: -50,
      inputGain: 1,
    });
    // and the store ends with what the page now shows
    const prefs = await loadPreferences();
    expect(prefs).toMatchObject({
      autoSamplerAudioInputDeviceId: 'usb-mic',
      autoSamplerMidiOutputDeviceId: 'old-synth',
      autoSamplerMidiChannel: 3,
      autoSamplerNormalizeLevel: -3,
      autoSamplerTrimSilenceThreshold: -50,
    });
  });

  it('applies every stored value when nothing was picked before the read', async () => {
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    expect(result.current.state.config.audioInputDeviceId).toBeNull();
    await act(async () => gate.open());
    await settle();
    expect(result.current.state.config).toMatchObject({
      audioInputDeviceId: 'old-mic',
      midiOutputDeviceId: 'old-synth',
      midiChannel: 5,
      velocity: 90,
      normalizeLevel: -6,
      trimSilenceThreshold: -50,
      inputGain: 1,
    });
  });
});
