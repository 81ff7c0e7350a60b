// A test instrument for the auto-sampler in a browser: a virtual MIDI output whose note-on
// starts a tone at the note's pitch in a Web Audio graph and whose note-off releases it, and a
// media-devices stand-in that offers that graph's output as the one audio input.
import { FakeMidiAccess, FakeMidiOutput } from '../device-emulator/fakeWebMidi';

export interface TestSynthOptions {
  /** Answer microphone requests with a refusal, as a page without permission gets. */
  refusePermission?: boolean;
  outputName?: string;
  inputLabel?: string;
  /** The peak of a note at full velocity (0.6 unless given; 0 plays digital silence). */
  level?: number;
}

export interface SentMessage {
  bytes: number[];
  at: number;
}

export const SYNTH_OUTPUT_ID = 'test-synth-out';
export const SYNTH_INPUT_ID = 'test-synth-audio';

export class TestSynth {
  readonly access = new FakeMidiAccess();
  readonly output: FakeMidiOutput;
  /** Every message the synth received, with the page clock at arrival. */
  readonly received: SentMessage[] = [];
  private context: AudioContext | null = null;
  private destination: MediaStreamAudioDestinationNode | null = null;
  private readonly voices = new Map<number, { osc: OscillatorNode; gain: GainNode }>();

  constructor(private readonly options: TestSynthOptions = {}) {
    this.output = new FakeMidiOutput(
      SYNTH_OUTPUT_ID,
      options.outputName ?? 'Test Synth',
      undefined,
      (bytes) => this.receive(bytes),
    );
    this.access.outputs.set(this.output.id, this.output);
  }

  private graph(): { context: AudioContext; destination: MediaStreamAudioDestinationNode } {
    if (!this.context || !this.destination) {
      this.context = new AudioContext({ sampleRate: 44100 });
      this.destination = this.context.createMediaStreamDestination();
    }
    return { context: this.context, destination: this.destination };
  }

  private receive(bytes: Uint8Array): void {
    this.received.push({ bytes: [...bytes], at: performance.now() });
    const kind = bytes[0] & 0xf0;
    const note = bytes[1];
    if (kind === 0x90 && bytes[2] > 0) this.noteOn(note, bytes[2]);
    else if (kind === 0x80 || kind === 0x90) this.noteOff(note);
  }

  private noteOn(note: number, velocity: number): void {
    const { context, destination } = this.graph();
    void context.resume();
    this.noteOff(note);
    const osc = context.createOscillator();
    osc.type = 'sawtooth';
    osc.frequency.value = 440 * Math.pow(2, (note - 69) / 12);
    const gain = context.createGain();
    gain.gain.setValueAtTime((this.options.level ?? 0.6) * (velocity / 127), context.currentTime);
    osc.connect(gain).connect(destination);
    osc.start();
    this.voices.set(note, { osc, gain });
  }

  private noteOff(note: number): void {
    const voice = this.voices.get(note);
    if (!voice || !this.context) return;
    this.voices.delete(note);
    const now = this.context.currentTime;
    // A short release tail, as most instruments have.
    voice.gain.gain.setTargetAtTime(0, now, 0.05);
    voice.osc.stop(now + 0.4);
  }

  /** Seconds of sound the synth's graph has rendered so far: its frames over its rate. */
  renderedSeconds(): number {
    return this.context?.currentTime ?? 0;
  }

  /** The one audio input this page offers: the synth's output. */
  inputInfo(labelled: boolean): MediaDeviceInfo {
    const label = labelled ? (this.options.inputLabel ?? 'Test Synth Loopback') : '';
    return {
      deviceId: SYNTH_INPUT_ID,
      groupId: 'test-synth',
      kind: 'audioinput',
      label,
      toJSON() {
        return this;
      },
    } as MediaDeviceInfo;
  }

  async getUserMedia(): Promise<MediaStream> {
    if (this.options.refusePermission)
      throw new DOMException('Permission denied', 'NotAllowedError');
    const { context, destination } = this.graph();
    await context.resume();
    // A fresh stream per request, so a caller that stops its tracks leaves the others alone.
    return new MediaStream(destination.stream.getAudioTracks().map((track) => track.clone()));
  }
}

interface WindowLike {
  navigator: Navigator;
  [key: string]: unknown;
}

/**
 * Installs the synth where the page finds MIDI and audio inputs: `navigator.requestMIDIAccess`
 * (where the desktop host injects its own) and `navigator.mediaDevices`. The synth is left on
 * the window as `__tamblewickTestSynth` for the test to read.
 */
export function installTestSynth(win: WindowLike, options: TestSynthOptions = {}): TestSynth {
  const synth = new TestSynth(options);
  Object.defineProperty(win.navigator, 'requestMIDIAccess', {
    configurable: true,
    writable: true,
    value: async () => synth.access,
  });
  const listeners = new EventTarget();
  const mediaDevices = {
    enumerateDevices: async () => [synth.inputInfo(!options.refusePermission)],
    getUserMedia: () => synth.getUserMedia(),
    addEventListener: listeners.addEventListener.bind(listeners),
    removeEventListener: listeners.removeEventListener.bind(listeners),
  };
  Object.defineProperty(win.navigator, 'mediaDevices', { configurable: true, value: mediaDevices });
  win.__tamblewickTestSynth = synth;
  return synth;
}
