import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider, clearSessionLogForTests, getSessionLogEntries } from '../core';
import { FakeMidiAccess, FakeMidiInput, FakeMidiOutput } from '../testing/device-emulator';
import { listMidiDevices } from './midiDevices';
import { MidiDevicePicker } from './MidiDevicePicker';
import { midiWrapper, resetMidiWrapperForTests } from './midiWrapper';
import { MIDI_POLL_INTERVAL_MS, useWebMidi } from './useWebMidi';
import type { WebMidiApi } from './types';

// A Web MIDI access installed where the host installs its own: navigator.requestMIDIAccess.
function installAccess(access: FakeMidiAccess | null, failure?: Error) {
  const request = vi.fn(async () => {
    if (failure) throw failure;
    return access;
  });
  Object.defineProperty(navigator, 'requestMIDIAccess', {
    configurable: true,
    writable: true,
    value: request,
  });
  return request;
}

function output(id: string, name = id) {
  const port = new FakeMidiOutput(id, name, undefined, () => {});
  port.recordSent = true;
  return port;
}
const input = (id: string, name = id) => new FakeMidiInput(id, name, undefined);
const bytes = (port: FakeMidiOutput) => port.sent.map((m) => [...m]);
const logLines = () => getSessionLogEntries().map((e) => e.message);

async function initialised(access: FakeMidiAccess) {
  installAccess(access);
  const hook = renderHook(() => useWebMidi());
  let ok = false;
  await act(async () => {
    const pending = hook.result.current.initialize();
    await vi.advanceTimersByTimeAsync(150);
    ok = await pending;
  });
  return { hook, ok, api: () => hook.result.current as WebMidiApi };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetMidiWrapperForTests();
  clearSessionLogForTests();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('listMidiDevices', () => {
  it('lists inputs then outputs, names the unnamed and skips what cannot be addressed', async () => {
    const access = new FakeMidiAccess();
    const odd = output('o-odd', 'Odd');
    (odd as { connection: string }).connection = 'weird';
    const unplugged = output('o-gone', 'Gone');
    unplugged.state = 'disconnected';
    access.outputs.set('o-1', output('o-1', ''));
    access.outputs.set('o-odd', odd);
    access.outputs.set('o-gone', unplugged);
    access.outputs.set('  ', output('  ', 'Blank id'));
    access.inputs.set('i-1', input('i-1', 'Keys'));
    installAccess(access);
    await midiWrapper.enable({ sysex: true });
    expect(listMidiDevices()).toEqual([
      { id: 'i-1', name: 'Keys', manufacturer: 'Unknown', type: 'input', state: 'connected' },
      {
        id: 'o-1',
        name: 'Unknown Output',
        manufacturer: 'Unknown',
        type: 'output',
        state: 'connected',
      },
      { id: 'o-odd', name: 'Odd', manufacturer: 'Unknown', type: 'output', state: 'error' },
    ]);
  });
});

describe('useWebMidi', () => {
  it('initialises, lists the ports and sends the exact bytes on the chosen channel', async () => {
    const access = new FakeMidiAccess();
    const synth = output('synth', 'Synth');
    access.outputs.set('synth', synth);
    const { ok, api } = await initialised(access);
    expect(ok).toBe(true);
    expect(api().state).toMatchObject({ isInitialized: true, isConnecting: false, error: null });
    expect(api().state.devices.map((d) => d.id)).toEqual(['synth']);

    expect(api().sendNoteOn(60, 100, 1, 'synth')).toBe(true);
    expect(api().sendNoteOff(60, 0, 1, 'synth')).toBe(true);
    expect(api().sendControlChange(7, 90, 16, 'synth')).toBe(true);
    expect(bytes(synth)).toEqual([
      [0x90, 60, 100],
      [0x80, 60, 0],
      [0xbf, 7, 90],
    ]);
  });

  it('sends to one output by id, to all without one, and to nothing for a vanished id', async () => {
    const access = new FakeMidiAccess();
    const a = output('a');
    const b = output('b');
    access.outputs.set('a', a);
    access.outputs.set('b', b);
    const { api } = await initialised(access);

    expect(api().sendNoteOn(61, 90, 2, 'gone')).toBe(false);
    expect(api().sendNoteOff(61, 0, 2, 'gone')).toBe(false);
    expect(bytes(a)).toEqual([]);
    expect(bytes(b)).toEqual([]);
    expect(logLines()).toContain(
      '[useWebMidi] sendNoteOn: target output not found id=gone note=61 (device may have disconnected)',
    );

    expect(api().sendNoteOn(62, 80, 3)).toBe(true);
    expect(bytes(a)).toEqual([[0x92, 62, 80]]);
    expect(bytes(b)).toEqual([[0x92, 62, 80]]);
  });

  it('opens only the chosen output ahead of its first note, and says false for a vanished one', async () => {
    const access = new FakeMidiAccess();
    const a = output('a');
    const b = output('b');
    access.outputs.set('a', a);
    access.outputs.set('b', b);
    const { api } = await initialised(access);
    expect([a.connection, b.connection]).toEqual(['closed', 'closed']);

    let opened = false;
    await act(async () => {
      opened = await api().openOutput('b');
    });
    expect(opened).toBe(true);
    expect([a.connection, b.connection]).toEqual(['closed', 'open']);
    expect(bytes(b)).toEqual([]);
    await act(async () => {
      opened = await api().openOutput('gone');
    });
    expect(opened).toBe(false);
  });

  it('keeps sending to the other outputs when one fails, and reports false when all fail', async () => {
    const access = new FakeMidiAccess();
    const broken = output('broken');
    broken.send = () => {
      throw new Error('MIDIOutput is disconnected');
    };
    const fine = output('fine');
    access.outputs.set('broken', broken);
    access.outputs.set('fine', fine);
    const { api } = await initialised(access);
    expect(api().sendNoteOn(60)).toBe(true);
    expect(bytes(fine)).toEqual([[0x90, 60, 127]]);
    expect(api().sendNoteOn(60, 1, 1, 'broken')).toBe(false);
    expect(logLines()).toContain('[useWebMidi] sendNoteOn failed: MIDIOutput is disconnected');
  });

  it('follows ports that come and go through the access events', async () => {
    const access = new FakeMidiAccess();
    const { api } = await initialised(access);
    expect(api().state.devices).toEqual([]);
    const synth = output('synth', 'Synth');
    act(() => access.addPort(synth));
    expect(api().state.devices.map((d) => d.name)).toEqual(['Synth']);
    act(() => access.removePort(synth));
    expect(api().state.devices).toEqual([]);
  });

  it('rebuilds drifted port lists on the two-second poll', async () => {
    const access = new FakeMidiAccess();
    access.outputs.set('a', output('a'));
    const { api } = await initialised(access);
    // The access changes without telling anyone, as the host's bridge may between polls.
    access.outputs.delete('a');
    access.outputs.set('b', output('b'));
    access.inputs.set('k', input('k'));
    expect(api().state.devices.map((d) => d.id)).toEqual(['a']);

    await act(() => vi.advanceTimersByTimeAsync(MIDI_POLL_INTERVAL_MS));
    expect(api().state.devices.map((d) => d.id)).toEqual(['k', 'b']);
    expect(logLines()).toContain(
      '[useWebMidi] native/wrapper port divergence detected: source=periodic poll nativeInputs=1 wrapperInputs=0 nativeOutputs=1 wrapperOutputs=1',
    );
    expect(api().sendNoteOn(60, 100, 1, 'b')).toBe(true);
    expect(api().sendNoteOn(60, 100, 1, 'a')).toBe(false);
  });

  it('refreshes lightly unless forced or empty, and does nothing while disabled', async () => {
    const request = installAccess(new FakeMidiAccess());
    const idle = renderHook(() => useWebMidi());
    await act(() => idle.result.current.refreshDevices(true));
    expect(request).not.toHaveBeenCalled();
    expect(logLines()).toContain(
      '[useWebMidi] refreshDevices: WebMidi not enabled, nothing to refresh (before=0)',
    );
    idle.unmount();

    const access = new FakeMidiAccess();
    access.outputs.set('a', output('a'));
    const { api } = await initialised(access);
    const disable = vi.spyOn(midiWrapper, 'disable');
    await act(() => api().refreshDevices());
    expect(disable).not.toHaveBeenCalled();

    await act(async () => {
      const pending = api().refreshDevices(true);
      await vi.advanceTimersByTimeAsync(100);
      await pending;
    });
    expect(disable).toHaveBeenCalledTimes(1);
    expect(midiWrapper.enabled).toBe(true);
    expect(api().state.devices.map((d) => d.id)).toEqual(['a']);
    // The listeners came back after the disable dropped them.
    const late = output('late');
    act(() => access.addPort(late));
    expect(api().state.devices.map((d) => d.id)).toEqual(['a', 'late']);
  });

  it('reports a refused access as an error, never a throw', async () => {
    installAccess(null, new Error('Failed to initialise WebMIDI'));
    const hook = renderHook(() => useWebMidi());
    let ok = true;
    await act(async () => {
      const pending = hook.result.current.initialize();
      await vi.advanceTimersByTimeAsync(500);
      ok = await pending;
    });
    expect(ok).toBe(false);
    expect(hook.result.current.state).toMatchObject({
      isInitialized: false,
      isConnecting: false,
      error: 'Failed to initialise WebMIDI',
    });
  });

  it('delivers notes per channel, a zero-velocity note-on as note-off, until unsubscribed', async () => {
    const access = new FakeMidiAccess();
    const keys = input('keys');
    access.inputs.set('keys', keys);
    const { api } = await initialised(access);
    await keys.open();
    const all = vi.fn();
    const two = vi.fn();
    const stopAll = api().onMidiEvent(all);
    const stopTwo = api().onMidiEvent(two, 2);
    keys.deliver(Uint8Array.of(0x90, 60, 100));
    keys.deliver(Uint8Array.of(0x91, 62, 0));
    expect(all.mock.calls.map(([e]) => [e.type, e.note, e.velocity, e.channel])).toEqual([
      ['noteon', 60, 100, 1],
      ['noteoff', 62, 0, 2],
    ]);
    expect(two.mock.calls.map(([e]) => [e.type, e.note, e.channel])).toEqual([['noteoff', 62, 2]]);

    api().offMidiEvent();
    keys.deliver(Uint8Array.of(0x80, 60, 0));
    expect(all).toHaveBeenCalledTimes(3);
    stopAll();
    stopTwo();
    keys.deliver(Uint8Array.of(0x90, 64, 1));
    expect(all).toHaveBeenCalledTimes(3);
    expect(two).toHaveBeenCalledTimes(1);
  });
});

describe('MidiDevicePicker', () => {
  const wrap = (ui: React.ReactNode) =>
    render(
      <MantineProvider>
        <ContextualHelpProvider>{ui}</ContextualHelpProvider>
      </MantineProvider>,
    );

  it('connects on request, shows the ports as badges and reports the channel picked', async () => {
    const access = new FakeMidiAccess();
    access.inputs.set('keys', input('keys', 'Keys'));
    access.outputs.set('synth', output('synth', 'Synth'));
    installAccess(access);
    const onChannelChange = vi.fn();
    wrap(<MidiDevicePicker initialChannel={3} onChannelChange={onChannelChange} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Connect MIDI' }));
      await vi.advanceTimersByTimeAsync(400);
    });
    expect(screen.getByText('2 connected')).toBeTruthy();
    expect(screen.getByText('IN:')).toBeTruthy();
    expect(screen.getByText('Keys')).toBeTruthy();
    expect(screen.getByText('Synth')).toBeTruthy();
    const channel = screen.getAllByLabelText('MIDI channel')[0] as HTMLInputElement;
    expect(channel.value).toBe('Channel 3');
    await act(async () => {
      fireEvent.click(channel);
      await vi.advanceTimersByTimeAsync(50);
    });
    const all = screen
      .getAllByRole('option', { hidden: true })
      .find((option) => option.textContent === 'All Channels');
    fireEvent.click(all!);
    expect(onChannelChange).toHaveBeenLastCalledWith(0);
  });

  it('shows inputs only when asked, and says when the page has no MIDI at all', async () => {
    const access = new FakeMidiAccess();
    access.inputs.set('keys', input('keys', 'Keys'));
    access.outputs.set('synth', output('synth', 'Synth'));
    installAccess(access);
    await midiWrapper.enable({ sysex: true });
    const { unmount } = wrap(<MidiDevicePicker showInputsOnly />);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(screen.getByText('Keys')).toBeTruthy();
    expect(screen.queryByText('Synth')).toBeNull();
    expect(screen.getByText('1 connected')).toBeTruthy();
    unmount();

    resetMidiWrapperForTests();
    delete (navigator as { requestMIDIAccess?: unknown }).requestMIDIAccess;
    wrap(<MidiDevicePicker />);
    expect(screen.getByText('WebMIDI not supported')).toBeTruthy();
  });
});
