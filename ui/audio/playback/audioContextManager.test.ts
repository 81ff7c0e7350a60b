import { describe, expect, it } from 'vitest';
import { FakeAudioContext, asContext, memoryPreference } from '../testing/fakeWebAudio';
import { AudioContextManager } from './audioContextManager';
import {
  AUDIO_OUTPUT_STORAGE_KEY,
  localStorageOutputDevicePreference,
} from './outputDevicePreference';
import { trackSessionLog } from '../testing/logLines';

const logLines = trackSessionLog();
const newLines = () => logLines();

function setup(
  options: {
    contexts?: FakeAudioContext[];
    stored?: string | null;
    windows?: boolean;
    routable?: boolean;
  } = {},
) {
  const created: FakeAudioContext[] = [];
  const queue = [...(options.contexts ?? [])];
  const preference = memoryPreference(options.stored ?? null);
  const manager = new AudioContextManager({
    createContext: () => {
      const context = queue.shift() ?? new FakeAudioContext({ routable: options.routable });
      created.push(context);
      return asContext(context);
    },
    preference,
    isWindows: () => options.windows ?? false,
    platformSupportsRouting: () => options.routable ?? false,
    sleep: async () => undefined,
  });
  return { manager, created, preference };
}

describe('getAudioContext', () => {
  it('creates one context lazily and resumes a suspended one once for concurrent callers', async () => {
    const suspended = new FakeAudioContext({ state: 'suspended' });
    const { manager, created } = setup({ contexts: [suspended] });
    expect(manager.getContextSync()).toBeNull();
    const [a, b] = await Promise.all([manager.getAudioContext(), manager.getAudioContext()]);
    expect(a).toBe(b);
    expect(created).toHaveLength(1);
    expect(suspended.resumeCalls).toBe(1);
    expect(manager.getState()).toBe('running');
  });

  it('forgets a closed context and makes a new one', async () => {
    const { manager, created } = setup();
    const first = await manager.getAudioContext();
    (first as unknown as FakeAudioContext).setState('closed');
    const second = await manager.getAudioContext();
    expect(second).not.toBe(first);
    expect(created).toHaveLength(2);
    expect(newLines()).toContain('[AudioContextManager] AudioContext is closed, will recreate');
  });

  it('recreates an errored context at most three times in a row', async () => {
    const stuck = () => new FakeAudioContext({ state: 'suspended' });
    const contexts = [stuck(), stuck(), stuck(), stuck(), stuck()];
    for (const c of contexts) c.resume = async () => undefined; // never reaches "running"
    const { manager, created } = setup({ contexts });
    await manager.getAudioContext();
    for (let i = 0; i < 4; i++) {
      manager.hasEncounteredError = true;
      await manager.getAudioContext();
    }
    expect(created).toHaveLength(4);
    expect(manager.errorRecoveryAttempts).toBe(3);
    expect(newLines().filter((l) => l.includes('had error'))).toEqual(
      [1, 2, 3].map(
        (n) => `[AudioContextManager] AudioContext had error, recreating (attempt ${n})`,
      ),
    );
    expect(contexts[0].closeCalls).toBe(1);
  });

  it('starts counting again once a context runs', async () => {
    const { manager } = setup();
    await manager.getAudioContext();
    manager.hasEncounteredError = true;
    await manager.getAudioContext();
    expect(manager.errorRecoveryAttempts).toBe(0);
    expect(manager.hasEncounteredError).toBe(false);
  });

  it('still plays when the stored device cannot be used, with a warning', async () => {
    const failing = new FakeAudioContext({ routable: true, sinkFails: true });
    const { manager } = setup({ contexts: [failing], stored: 'usb-out', routable: true });
    expect(await manager.getAudioContext()).toBe(asContext(failing));
    expect(
      newLines().some((l) => l.startsWith('[AudioContextManager] Failed to set output device: ')),
    ).toBe(true);
  });
});

describe('output device', () => {
  it('removes a stored "communications" on Windows and uses the system default', () => {
    const { manager, preference } = setup({ stored: 'communications', windows: true });
    expect(preference.value).toBeNull();
    expect(manager.getOutputDeviceId()).toBeNull();
  });

  it('keeps such an id on other systems', () => {
    const { manager } = setup({ stored: 'communications', windows: false });
    expect(manager.getOutputDeviceId()).toBe('communications');
  });

  it('answers true before any context and routes the next one created', async () => {
    const { manager, created, preference } = setup({ routable: true });
    expect(await manager.setOutputDevice('usb-out')).toBe(true);
    expect(preference.value).toBe('usb-out');
    await manager.getAudioContext();
    expect(created[0].sinkCalls).toEqual(['usb-out']);
    expect(manager.getOutputDeviceId()).toBe('usb-out');
  });

  it('treats "default" on Windows as the system default and forgets the stored id', async () => {
    const { manager, preference } = setup({ stored: 'usb-out', windows: true, routable: true });
    await manager.getAudioContext();
    expect(await manager.setOutputDevice('default')).toBe(true);
    expect(preference.value).toBeNull();
    expect(manager.getOutputDeviceId()).toBeNull();
  });

  it('does not persist when asked not to', async () => {
    const { manager, preference } = setup();
    await manager.setOutputDevice('usb-out', false);
    expect(preference.value).toBeNull();
    expect(manager.getOutputDeviceId()).toBe('usb-out');
  });

  it('answers false with a warning when the context cannot be routed', async () => {
    const { manager } = setup();
    await manager.getAudioContext();
    expect(await manager.setOutputDevice('usb-out')).toBe(false);
    expect(newLines()).toContain('[AudioContextManager] setSinkId not supported');
  });

  it('answers false when routing fails, keeping the context', async () => {
    const context = new FakeAudioContext({ routable: true, sinkFails: true });
    const { manager } = setup({ contexts: [context] });
    await manager.getAudioContext();
    expect(await manager.setOutputDevice('usb-out')).toBe(false);
    expect(manager.getContextSync()).toBe(asContext(context));
    expect(newLines().some((l) => l.startsWith('[AudioContextManager] setSinkId failed: '))).toBe(
      true,
    );
  });

  it('recreates the context when it was suspended during the switch', async () => {
    const context = new FakeAudioContext({ routable: true });
    const plain = context.setSinkId!;
    context.setSinkId = async (id) => {
      await plain(id);
      context.setState('suspended');
    };
    const { manager, created } = setup({ contexts: [context], routable: true });
    await manager.getAudioContext();
    expect(await manager.setOutputDevice('usb-out')).toBe(true);
    expect(newLines()).toContain(
      '[AudioContextManager] AudioContext suspended during setSinkId - may need recreation',
    );
    expect(created).toHaveLength(2);
    expect(created[1].sinkCalls).toEqual(['usb-out']);
  });

  it('prefers the sink id the context reports', async () => {
    const { manager, created } = setup({ routable: true });
    await manager.getAudioContext();
    created[0].sinkId = 'reported';
    expect(manager.getOutputDeviceId()).toBe('reported');
    expect(manager.isOutputDeviceSelectionSupported()).toBe(true);
  });

  it('stores the choice in localStorage under its key by default', () => {
    localStorageOutputDevicePreference.write('abc');
    expect(localStorage.getItem(AUDIO_OUTPUT_STORAGE_KEY)).toBe('abc');
    expect(localStorageOutputDevicePreference.read()).toBe('abc');
    localStorageOutputDevicePreference.remove();
    expect(localStorage.getItem('tamblewick-audio-output')).toBeNull();
  });
});

describe('context lifecycle', () => {
  it('adopts an unlocked context, closing a different previous one', async () => {
    const { manager } = setup();
    const old = (await manager.getAudioContext()) as unknown as FakeAudioContext;
    const unlocked = new FakeAudioContext();
    manager.setUnlockedContext(asContext(unlocked));
    expect(manager.getContextSync()).toBe(asContext(unlocked));
    expect(old.closeCalls).toBe(1);
    expect(manager.warmedUp).toBe(true);
  });

  it('tells its listeners of every replacement, but not of the first context', async () => {
    const { manager } = setup();
    const seen: AudioContext[] = [];
    const stop = manager.onContextReplaced((context) => seen.push(context));
    const first = await manager.getAudioContext();
    expect(seen).toEqual([]);
    const unlocked = asContext(new FakeAudioContext());
    manager.setUnlockedContext(unlocked);
    manager.setUnlockedContext(unlocked);
    const recreated = await manager.recreateContext();
    expect(seen).toEqual([unlocked, recreated]);
    expect(seen).not.toContain(first);
    stop();
    await manager.recreateContext();
    expect(seen).toHaveLength(2);
  });

  it('recreateContext closes the context and returns a fresh one', async () => {
    const { manager, created } = setup();
    const first = await manager.getAudioContext();
    const second = await manager.recreateContext();
    expect(second).not.toBe(first);
    expect(created[0].closeCalls).toBe(1);
  });

  it('warms up once with a one-frame silent buffer', async () => {
    const { manager, created } = setup();
    await manager.warmUp();
    await manager.warmUp();
    expect(created[0].sources).toHaveLength(1);
    expect(created[0].sources[0].buffer?.length).toBe(1);
    expect(created[0].sources[0].startArgs).toEqual([]);
  });

  it("decodes a copy, leaving the caller's bytes usable", async () => {
    const { manager } = setup();
    const bytes = new Uint8Array(16);
    const decoded = await manager.decodeAudioData(bytes);
    expect(decoded.length).toBe(16);
    expect(bytes.buffer.byteLength).toBe(16);
  });

  it('close forgets the context', async () => {
    const { manager, created } = setup();
    await manager.getAudioContext();
    await manager.close();
    expect(manager.getContextSync()).toBeNull();
    expect(manager.getState()).toBeNull();
    expect(created[0].closeCalls).toBe(1);
  });
});
