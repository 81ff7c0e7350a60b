// Suspends an audio context once nothing has sounded through it for a while and resumes it
// when a sound starts again: a running context renders silence on the audio thread forever,
// which is most of an idle page's processor time.

/** How long a context stays running after its last sound ended. */
export const IDLE_SUSPEND_MS = 10_000;

type Releasable = () => void;

export interface IdleSuspender {
  /** The context is about to be used (and resumed by the caller): restart the idle wait. */
  touch(): void;
  /** Keeps the context running until the answer is called (a transport that is playing). */
  hold(): Releasable;
  /** Whether the context is suspended by this watcher right now. */
  readonly suspendedForIdle: boolean;
  dispose(): void;
}

type ScheduledSource = AudioScheduledSourceNode;
type SourceFactory = 'createBufferSource' | 'createOscillator' | 'createConstantSource';

const SCHEDULED_FACTORIES: readonly SourceFactory[] = [
  'createBufferSource',
  'createOscillator',
  'createConstantSource',
];

function streamIsLive(stream: MediaStream | undefined): boolean {
  if (!stream || typeof stream.getAudioTracks !== 'function') return false;
  return stream.getAudioTracks().some((track) => track.readyState === 'live');
}

/**
 * Watches one context: every source started through its factories keeps it running until the
 * source ends; a microphone source keeps it running while its stream is live. With nothing
 * sounding for `idleMs` the context is suspended; the next source started resumes it.
 */
export function watchIdleContext(context: AudioContext, idleMs = IDLE_SUSPEND_MS): IdleSuspender {
  let sounding = 0;
  let holds = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let suspendedForIdle = false;
  let disposed = false;
  const streams = new Set<MediaStream>();
  const originals = new Map<string, unknown>();

  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const busy = () => {
    for (const stream of [...streams]) if (!streamIsLive(stream)) streams.delete(stream);
    return sounding > 0 || holds > 0 || streams.size > 0;
  };
  const arm = () => {
    clearTimer();
    if (disposed || sounding > 0 || holds > 0) return;
    timer = setTimeout(() => {
      timer = null;
      if (disposed) return;
      // A live microphone is something moving: look again after another wait.
      if (busy()) return void arm();
      if (context.state !== 'running') return;
      suspendedForIdle = true;
      context.suspend().catch(() => {
        suspendedForIdle = false;
      });
    }, idleMs);
  };
  const wake = () => {
    clearTimer();
    if (suspendedForIdle) {
      suspendedForIdle = false;
      if (context.state === 'suspended') void context.resume().catch(() => undefined);
    }
  };

  const track = (source: ScheduledSource) => {
    const start = source.start.bind(source);
    let counted = false;
    const ended = () => {
      if (!counted) return;
      counted = false;
      sounding--;
      if (sounding === 0) arm();
    };
    source.addEventListener?.('ended', ended);
    source.start = (...args: Parameters<ScheduledSource['start']>) => {
      start(...args);
      if (!counted) {
        counted = true;
        sounding++;
        wake();
      }
    };
  };

  const target = context as unknown as Record<string, unknown>;
  for (const name of SCHEDULED_FACTORIES) {
    const factory = target[name];
    if (typeof factory !== 'function') continue;
    originals.set(name, factory);
    target[name] = (...args: unknown[]) => {
      const source = (factory as (...a: unknown[]) => ScheduledSource).apply(context, args);
      track(source);
      return source;
    };
  }
  const streamFactory = target.createMediaStreamSource;
  if (typeof streamFactory === 'function') {
    originals.set('createMediaStreamSource', streamFactory);
    target.createMediaStreamSource = (stream: MediaStream) => {
      const node = (streamFactory as (s: MediaStream) => MediaStreamAudioSourceNode).call(
        context,
        stream,
      );
      streams.add(stream);
      wake();
      arm();
      return node;
    };
  }

  arm();
  return {
    touch() {
      // The caller resumes a suspended context itself; the wait starts again from now.
      suspendedForIdle = false;
      arm();
    },
    hold() {
      holds++;
      wake();
      let released = false;
      return () => {
        if (released) return;
        released = true;
        holds--;
        if (holds === 0 && sounding === 0) arm();
      };
    },
    get suspendedForIdle() {
      return suspendedForIdle;
    },
    dispose() {
      disposed = true;
      clearTimer();
      for (const [name, factory] of originals) target[name] = factory;
    },
  };
}
