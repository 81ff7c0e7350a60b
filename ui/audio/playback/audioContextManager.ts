// The one Web Audio context of the UI: created lazily, suspended while nothing sounds and
// resumed when the platform or idleness suspends it, recreated after a closure or an output-device fault, routed to the
// chosen output device, and used to decode audio files.
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { errorLogText } from '../../core/diagnostics/errors';
import { Listeners } from '../../core/state/valueStore';
import { type ByteSource, ownedArrayBuffer, toBytes } from '../bytes';
import { IDLE_SUSPEND_MS, type IdleSuspender, watchIdleContext } from './idleSuspend';
import {
  type OutputDevicePreference,
  isWindowsPlatform,
  localStorageOutputDevicePreference,
} from './outputDevicePreference';

export const CONTEXT_SAMPLE_RATE = 44100;

/** Output routing is newer than some web views: feature-tested, never assumed. */
type RoutableContext = AudioContext & {
  setSinkId?: (sinkId: string) => Promise<void>;
  sinkId?: unknown;
};

export interface AudioContextManagerDeps {
  createContext: () => AudioContext;
  preference: OutputDevicePreference;
  isWindows: () => boolean;
  /** Whether the platform's audio context can be routed to an output device. */
  platformSupportsRouting: () => boolean;
  sleep: (ms: number) => Promise<void>;
  /** How long the context runs on after its last sound before it is suspended. */
  idleSuspendMs: number;
}

const TAG = '[AudioContextManager]';
const SYSTEM_DEFAULT_IDS = new Set(['default', 'communications']);

function defaultDeps(): AudioContextManagerDeps {
  return {
    createContext: () =>
      new AudioContext({ sampleRate: CONTEXT_SAMPLE_RATE, latencyHint: 'interactive' }),
    preference: localStorageOutputDevicePreference,
    isWindows: isWindowsPlatform,
    platformSupportsRouting: () =>
      typeof AudioContext !== 'undefined' &&
      typeof (AudioContext.prototype as RoutableContext).setSinkId === 'function',
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    idleSuspendMs: IDLE_SUSPEND_MS,
  };
}

function canRoute(
  context: AudioContext,
): context is RoutableContext & { setSinkId: (id: string) => Promise<void> } {
  return typeof (context as RoutableContext).setSinkId === 'function';
}

async function closeQuietly(context: AudioContext): Promise<void> {
  try {
    await context.close();
  } catch {
    // a context that cannot close is simply forgotten
  }
}

export class AudioContextManager {
  audioContext: AudioContext | null = null;
  resumePromise: Promise<void> | null = null;
  warmedUp = false;
  currentOutputDeviceId: string | null = null;
  errorRecoveryAttempts = 0;
  readonly maxRecoveryAttempts = 3;
  hasEncounteredError = false;
  inSetSinkIdOperation = false;

  private readonly deps: AudioContextManagerDeps;
  private lastAdopted: AudioContext | null = null;
  private idle: IdleSuspender | null = null;
  private readonly replacedListeners = new Listeners<[AudioContext]>({
    onError: (error) =>
      sessionLog('warn', `${TAG} A listener failed on the new context: ${errorLogText(error)}`),
  });

  constructor(deps: Partial<AudioContextManagerDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
    const stored = this.deps.preference.read();
    if (stored && this.deps.isWindows() && SYSTEM_DEFAULT_IDS.has(stored)) {
      this.deps.preference.remove();
    } else if (stored) {
      this.currentOutputDeviceId = stored;
    }
  }

  async getAudioContext(): Promise<AudioContext> {
    if (this.audioContext && this.audioContext.state === 'closed') {
      sessionLog('warn', `${TAG} AudioContext is closed, will recreate`);
      this.audioContext = null;
      this.hasEncounteredError = false;
    }
    if (
      this.audioContext &&
      this.hasEncounteredError &&
      this.errorRecoveryAttempts < this.maxRecoveryAttempts
    ) {
      this.errorRecoveryAttempts++;
      sessionLog(
        'warn',
        `${TAG} AudioContext had error, recreating (attempt ${this.errorRecoveryAttempts})`,
      );
      const old = this.audioContext;
      this.audioContext = null;
      this.hasEncounteredError = false;
      // Not awaited: a concurrent caller must find the replacement, not an empty slot.
      void closeQuietly(old);
    }
    if (!this.audioContext) {
      const context = this.deps.createContext();
      this.adopt(context);
      await this.routeNewContext(context);
    }
    const context = this.audioContext as AudioContext;
    this.idle?.touch();
    if (context.state === 'suspended') {
      if (!this.resumePromise) {
        this.resumePromise = context.resume().finally(() => {
          this.resumePromise = null;
        });
      }
      await this.resumePromise;
    }
    if (context.state === 'running') {
      this.hasEncounteredError = false;
      this.errorRecoveryAttempts = 0;
    }
    return context;
  }

  /** Plays one silent frame, once per manager, so the first real sound starts promptly. */
  async warmUp(): Promise<void> {
    if (this.warmedUp) return;
    this.warmedUp = true;
    try {
      const context = await this.getAudioContext();
      const source = context.createBufferSource();
      source.buffer = context.createBuffer(1, 1, context.sampleRate);
      source.connect(context.destination);
      source.start();
    } catch (error) {
      sessionLog('warn', `${TAG} Warm-up failed: ${errorLogText(error)}`);
    }
  }

  /** Adopts a context the app created and resumed inside a user gesture. */
  setUnlockedContext(context: AudioContext): void {
    const previous = this.audioContext;
    if (previous && previous !== context) void closeQuietly(previous);
    this.adopt(context);
    this.warmedUp = true;
    this.hasEncounteredError = false;
    this.errorRecoveryAttempts = 0;
    // The user's output choice applies to the adopted context as well.
    void this.routeNewContext(context);
  }

  async recreateContext(): Promise<AudioContext> {
    const old = this.audioContext;
    this.audioContext = null;
    this.hasEncounteredError = false;
    this.errorRecoveryAttempts = 0;
    if (old) await closeQuietly(old);
    return this.getAudioContext();
  }

  async setOutputDevice(deviceId: string, persist = true): Promise<boolean> {
    const id = this.deps.isWindows() && SYSTEM_DEFAULT_IDS.has(deviceId) ? '' : deviceId;
    this.currentOutputDeviceId = id || null;
    if (persist) {
      if (id) this.deps.preference.write(id);
      else this.deps.preference.remove();
    }
    const context = this.audioContext;
    if (!context) return true;
    if (!canRoute(context)) {
      sessionLog('warn', `${TAG} setSinkId not supported`);
      return false;
    }
    try {
      this.hasEncounteredError = false;
      this.inSetSinkIdOperation = true;
      await context.setSinkId(id);
      await this.deps.sleep(100);
      this.inSetSinkIdOperation = false;
      const faulted =
        this.hasEncounteredError || (context.state === 'suspended' && !this.idle?.suspendedForIdle);
      if (faulted) await this.recreateContext();
      return true;
    } catch (error) {
      this.inSetSinkIdOperation = false;
      sessionLog('error', `${TAG} setSinkId failed: ${errorLogText(error)}`);
      return false;
    }
  }

  getOutputDeviceId(): string | null {
    const sinkId = (this.audioContext as RoutableContext | null)?.sinkId;
    if (typeof sinkId === 'string') return sinkId || null;
    return this.currentOutputDeviceId;
  }

  isOutputDeviceSelectionSupported(): boolean {
    return this.deps.platformSupportsRouting();
  }

  /** Decodes a complete audio file; the caller's bytes are copied, never detached. */
  async decodeAudioData(encoded: ByteSource): Promise<AudioBuffer> {
    const context = await this.getAudioContext();
    const copy = toBytes(encoded).slice();
    return context.decodeAudioData(copy.buffer);
  }

  /** Decodes bytes made for this decode alone: their memory is handed over when it can be. */
  async decodeOwnedAudioData(bytes: Uint8Array): Promise<AudioBuffer> {
    const context = await this.getAudioContext();
    return context.decodeAudioData(ownedArrayBuffer(bytes));
  }

  getContextSync(): AudioContext | null {
    return this.audioContext;
  }

  getState(): AudioContextState | null {
    return this.audioContext?.state ?? null;
  }

  /**
   * Keeps the shared context running (not suspended for idleness) until the answer is called:
   * for a transport whose clock must advance between its sounds.
   */
  keepRunning(): () => void {
    return this.idle?.hold() ?? (() => undefined);
  }

  async close(): Promise<void> {
    const context = this.audioContext;
    this.idle?.dispose();
    this.idle = null;
    this.audioContext = null;
    this.resumePromise = null;
    if (context) await closeQuietly(context);
  }

  /**
   * Calls `listener` with the new context whenever the shared one is replaced (the first
   * gesture's unlocked context, a recovery after a closure or an output fault). Whoever keeps
   * nodes of the old context (a live meter, say) rebuilds them on the new one. Answers the way
   * to stop listening.
   */
  onContextReplaced(listener: (context: AudioContext) => void): () => void {
    return this.replacedListeners.subscribe(listener);
  }

  private adopt(context: AudioContext): void {
    const previous = this.lastAdopted;
    this.lastAdopted = context;
    this.audioContext = context;
    if (previous !== context) {
      this.idle?.dispose();
      this.idle = watchIdleContext(context, this.deps.idleSuspendMs);
    }
    if (previous && previous !== context) {
      this.replacedListeners.notify(context);
    }
    context.addEventListener('statechange', () => {
      if (this.audioContext !== context) return;
      if (context.state === 'suspended' && !this.resumePromise && this.inSetSinkIdOperation) {
        this.hasEncounteredError = true;
        sessionLog('warn', `${TAG} AudioContext suspended during setSinkId - may need recreation`);
      }
    });
  }

  private async routeNewContext(context: AudioContext): Promise<void> {
    if (!this.currentOutputDeviceId || !canRoute(context)) return;
    try {
      await context.setSinkId(this.currentOutputDeviceId);
    } catch (error) {
      sessionLog('warn', `${TAG} Failed to set output device: ${errorLogText(error)}`);
    }
  }
}

/** The one manager every screen shares. */
export const audioContextManager = new AudioContextManager();
