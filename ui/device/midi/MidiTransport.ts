import { errorLogText } from '../../core/diagnostics/errors';
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { debugLog, isDebugLoggingEnabled, toHex } from '../debugLog';
import { PromiseMutex } from '../sysex/PromiseMutex';
import { SysexSession, type SysexHeader } from '../sysex/SysexSession';
import { TaskSlices, type TaskSlicesOptions } from '../sysex/taskSlices';
import { unpack7BitInto, unpackedLength } from '../sysex/pack7Bit';
import {
  classifySendError,
  DeviceDisconnectedError,
  notConnectedError,
  timedOutError,
} from '../sysex/errors';
import {
  DEFAULT_DEVICE_ID,
  SYSEX_END,
  SYSEX_FRAME_OVERHEAD,
  SYSEX_REQUEST_TIMEOUT_MS,
  SYSEX_START,
  TE_MANUFACTURER_ID,
  UNIVERSAL_IDENTITY_REQUEST,
} from '../sysex/constants';
import type { AvailableDevice } from './EPDevice';
import { matchOutputPort } from './portNames';
import {
  hasWebMidi,
  requestMidiAccess,
  type MidiAccessLike,
  type MidiAccessResolver,
  type MidiConnectionEventLike,
  type MidiInputLike,
  type MidiMessageEventLike,
  type MidiOutputLike,
} from './webMidi';

export const DEVICE_ID_DETECT_TIMEOUT_MS = 1_000;

export interface SendRequestOptions {
  session2Override?: number;
}

export interface TransportDevice {
  input?: MidiInputLike | null;
  output?: MidiOutputLike | null;
}

export interface AvailableMidiDevice extends AvailableDevice {
  input: MidiInputLike;
  output: MidiOutputLike;
}

function privateAccess(input: MidiInputLike, output: MidiOutputLike): MidiAccessLike {
  return {
    inputs: new Map([[input.id, input]]),
    outputs: new Map([[output.id, output]]),
    addEventListener() {},
    removeEventListener() {},
  };
}

const isNotSupported = (error: unknown) =>
  typeof error === 'object' &&
  error !== null &&
  (error as { name?: unknown }).name === 'NotSupportedError';

/**
 * One connection's System Exclusive link: frames requests, keeps one request in
 * flight, pairs the reply by its counter, and fails on time-out or port loss.
 */
export class MidiTransport {
  inputId: string | null = null;
  outputId: string | null = null;
  deviceId = DEFAULT_DEVICE_ID;
  readonly session = new SysexSession();
  readonly requestMutex = new PromiseMutex();
  /** Long runs of requests give the page's other tasks a turn. */
  readonly slices: TaskSlices;
  private accessResolver: MidiAccessResolver = () => undefined;
  private resolverSet = false;
  private cachedAccess: MidiAccessLike | null = null;
  private readonly pendingRejects = new Set<(error: Error) => void>();
  private watchedAccess: MidiAccessLike | null = null;

  constructor(options: { slices?: TaskSlicesOptions } = {}) {
    this.slices = new TaskSlices(options.slices);
  }

  static async initialize(): Promise<boolean> {
    if (!hasWebMidi()) {
      console.error('Native WebMIDI not supported in this browser');
      return false;
    }
    try {
      await requestMidiAccess();
      return true;
    } catch (error) {
      // A computer without MIDI is a state to report, not a fault of the program.
      const level = isNotSupported(error) ? 'warn' : 'error';
      console[level](`Failed to initialize native WebMIDI: ${errorLogText(error)}`);
      sessionLog(level, `[Transport] WebMIDI init failed: ${errorLogText(error)}`);
      return false;
    }
  }

  static async getAvailableDevices(): Promise<AvailableMidiDevice[]> {
    try {
      const access = await requestMidiAccess();
      const devices: AvailableMidiDevice[] = [];
      for (const input of access.inputs.values()) {
        const output = matchOutputPort(input, access.outputs.values());
        if (!output) continue;
        devices.push({
          id: input.id,
          name: input.name ?? '',
          manufacturer: input.manufacturer || 'Unknown',
          input,
          output,
        });
      }
      return devices;
    } catch (error) {
      console.error('Failed to access MIDI devices:', error);
      sessionLog('error', `[Transport] Failed to access MIDI devices: ${errorLogText(error)}`);
      return [];
    }
  }

  setAccessResolver(resolver: MidiAccessResolver): void {
    this.accessResolver = resolver;
    this.resolverSet = true;
  }

  async setMidiAccess(access: MidiAccessLike): Promise<MidiAccessLike> {
    this.cachedAccess = access;
    return access;
  }

  private currentAccess(): MidiAccessLike | null {
    return this.accessResolver() ?? this.cachedAccess ?? null;
  }

  resolveInput(): MidiInputLike {
    return this.resolvePort('input', this.inputId, (access) => access.inputs);
  }

  resolveOutput(): MidiOutputLike {
    return this.resolvePort('output', this.outputId, (access) => access.outputs);
  }

  private resolvePort<T>(
    kind: 'input' | 'output',
    id: string | null,
    ports: (access: MidiAccessLike) => ReadonlyMap<string, T>,
  ): T {
    if (id === null) throw notConnectedError();
    const access = this.currentAccess();
    if (!access)
      throw new DeviceDisconnectedError(
        `No MIDI access available; transport cannot resolve ${kind} port`,
      );
    const port = ports(access).get(id);
    if (!port)
      throw new DeviceDisconnectedError(`MIDI ${kind} ${id} no longer present in midiAccess`);
    return port;
  }

  isConnected(): boolean {
    if (this.inputId === null || this.outputId === null) return false;
    const access = this.currentAccess();
    return !!access && access.inputs.has(this.inputId) && access.outputs.has(this.outputId);
  }

  async connect(device: TransportDevice): Promise<void> {
    const { input, output } = device;
    if (!input || !output) throw new Error('Device must have both input and output');
    this.disconnect();
    this.inputId = input.id;
    this.outputId = output.id;
    if (!this.resolverSet && !this.cachedAccess)
      await this.setMidiAccess(privateAccess(input, output));
    const liveInput = this.resolveInput();
    if (liveInput.connection !== 'open') await liveInput.open();
    const liveOutput = this.resolveOutput();
    if (liveOutput.connection !== 'open') await liveOutput.open();
    this.watchPortLoss();
    this.session.reset();
    await this.detectDeviceId();
  }

  disconnect(): void {
    this.inputId = null;
    this.outputId = null;
    this.unwatchPortLoss();
    this.failPending(() => new DeviceDisconnectedError('Transport disconnected mid-request'));
  }

  private failPending(makeError: () => Error): void {
    const rejects = [...this.pendingRejects];
    this.pendingRejects.clear();
    for (const reject of rejects) reject(makeError());
  }

  // A port that vanishes fails the request in flight at once, instead of leaving
  // it to its time-out; queued requests then fail on the port lookup.
  private readonly onStateChange = (event: MidiConnectionEventLike): void => {
    const port = event.port;
    if (!port || port.state !== 'disconnected') return;
    if (port.id === this.inputId) {
      this.failPending(
        () => new DeviceDisconnectedError(`MIDI input ${port.id} no longer present in midiAccess`),
      );
    } else if (port.id === this.outputId) {
      this.failPending(
        () => new DeviceDisconnectedError(`MIDI output ${port.id} no longer present in midiAccess`),
      );
    }
  };

  private watchPortLoss(): void {
    const access = this.currentAccess();
    if (!access) return;
    this.watchedAccess = access;
    access.addEventListener('statechange', this.onStateChange);
  }

  private unwatchPortLoss(): void {
    this.watchedAccess?.removeEventListener('statechange', this.onStateChange);
    this.watchedAccess = null;
  }

  async detectDeviceId(): Promise<void> {
    const input = this.resolveInput();
    const output = this.resolveOutput();
    await new Promise<void>((resolve, reject) => {
      const onMessage = (event: MidiMessageEventLike) => {
        const d = event.data;
        if (!d || d[0] !== 0xf0 || d[1] !== 0x7e || d[3] !== 0x06 || d[4] !== 0x02) return;
        this.deviceId = d[2] ?? 0;
        finish();
      };
      const stopListening = () => {
        clearTimeout(timer);
        input.removeEventListener('midimessage', onMessage);
      };
      const finish = () => {
        stopListening();
        resolve();
      };
      const timer = setTimeout(finish, DEVICE_ID_DETECT_TIMEOUT_MS);
      input.addEventListener('midimessage', onMessage);
      try {
        output.send([...UNIVERSAL_IDENTITY_REQUEST]);
      } catch (error) {
        stopListening();
        reject(error);
      }
    });
  }

  buildSysexMessage(payload: ArrayLike<number>, header: SysexHeader): Uint8Array {
    const frame = new Uint8Array(payload.length + SYSEX_FRAME_OVERHEAD);
    frame[0] = SYSEX_START;
    frame.set(TE_MANUFACTURER_ID, 1);
    frame[4] = this.deviceId;
    frame[5] = header.session1;
    frame[6] = header.session2;
    frame[7] = header.messageCounter;
    frame.set(payload, 8);
    frame[frame.length - 1] = SYSEX_END;
    return frame;
  }

  private isOurReply(data: Uint8Array, override: number | undefined): boolean {
    if (data.length < 8) return false;
    if (
      data[0] !== SYSEX_START ||
      data[1] !== TE_MANUFACTURER_ID[0] ||
      data[2] !== TE_MANUFACTURER_ID[1]
    )
      return false;
    if (data[3] !== TE_MANUFACTURER_ID[2] || data[4] !== this.deviceId) return false;
    return this.session.matchesResponse(data[5], data[6], data[7], override);
  }

  sendRequest(payload: ArrayLike<number>, options: SendRequestOptions = {}): Promise<Uint8Array> {
    return this.requestMutex.execute(() => {
      const turn = this.slices.due();
      return turn
        ? turn.then(() => this.exchange(payload, options))
        : this.exchange(payload, options);
    });
  }

  /**
   * The input to listen on for this request. A port the access replaced under the same
   * id (a live reconnect) arrives closed, and a closed input delivers nothing: it is
   * opened here, or the request would wait out its whole time-out.
   */
  private async openedInput(): Promise<MidiInputLike> {
    const input = this.resolveInput();
    if (input.connection === 'open') return input;
    try {
      await input.open();
    } catch (error) {
      throw new DeviceDisconnectedError(
        `MIDI input ${input.id} could not be opened: ${errorLogText(error)}`,
      );
    }
    return input;
  }

  private async exchange(
    payload: ArrayLike<number>,
    options: SendRequestOptions,
  ): Promise<Uint8Array> {
    if (this.inputId === null || this.outputId === null) throw notConnectedError();
    const input = await this.openedInput();
    const output = this.resolveOutput();
    if (this.inputId === null) throw notConnectedError();
    const header = this.session.getHeaderBytes();
    const override =
      options.session2Override === undefined ? undefined : options.session2Override & 0x7f;
    if (override !== undefined) header.session2 = override;
    const frame = this.buildSysexMessage(payload, header);
    if (isDebugLoggingEnabled()) debugLog.log('[MidiTransport] Sending SYSEX:', toHex(frame));

    return new Promise<Uint8Array>((resolve, reject) => {
      const cleanup = () => {
        clearTimeout(timer);
        try {
          input.removeEventListener('midimessage', onMessage);
        } catch {
          // the port may already be gone
        }
        this.pendingRejects.delete(fail);
      };
      const fail = (error: Error) => {
        cleanup();
        reject(error);
      };
      const onMessage = (event: MidiMessageEventLike) => {
        const data = event.data;
        if (!data || data.length === 0 || !this.isOurReply(data, override)) return;
        cleanup();
        resolve(this.replyFromFrame(data));
      };
      const timer = setTimeout(() => {
        const command = payload.length > 0 ? payload[0].toString(16) : 'unknown';
        console.error(`[MidiTransport] SYSEX timeout - Command: ${command}`);
        sessionLog(
          'error',
          `[Transport] SYSEX timeout: cmd=0x${command}, timeout=${SYSEX_REQUEST_TIMEOUT_MS}ms`,
        );
        fail(timedOutError(SYSEX_REQUEST_TIMEOUT_MS));
      }, SYSEX_REQUEST_TIMEOUT_MS);
      input.addEventListener('midimessage', onMessage);
      this.pendingRejects.add(fail);
      try {
        output.send(frame);
      } catch (error) {
        fail(classifySendError(error));
      }
    });
  }

  private replyFromFrame(data: Uint8Array): Uint8Array {
    const body = data.subarray(8, data.length - 1);
    if (body.length < 2) return body.slice();
    // unpacked straight behind the two status bytes: one buffer per reply
    const packed = body.subarray(2);
    const reply = new Uint8Array(2 + unpackedLength(packed.length));
    reply[0] = body[0];
    reply[1] = body[1];
    const unpacked = unpack7BitInto(packed, reply, 2);
    if (isDebugLoggingEnabled()) {
      debugLog.log(
        `[MidiTransport] Reply body ${body.length} bytes: ${toHex(body.subarray(0, 50))}; unpacked ${unpacked} bytes`,
      );
    }
    return unpacked + 2 === reply.length ? reply : reply.subarray(0, unpacked + 2);
  }

  sendWithoutWaiting(payload: ArrayLike<number>): void {
    if (this.outputId === null) throw notConnectedError();
    const output = this.resolveOutput();
    const frame = this.buildSysexMessage(payload, this.session.getHeaderBytes());
    try {
      output.send(frame);
    } catch (error) {
      throw classifySendError(error);
    }
  }
}
