import { FaultPlan, type DecodedRequest, type FaultAction, type FaultRule } from './faults';
import { FileService, refusal, type Answer, type FileServiceSettings } from './FileService';
import {
  DEFAULT_CAPACITY_BYTES,
  MODEL_PROFILES,
  type EmulatedModel,
  type ModelProfile,
} from './models';
import { VirtualFileSystem, type Metadata } from './VirtualFileSystem';
import { MANUFACTURER, readRequestFrame, writeReplyFrame, type RequestFrame } from './wire';

export interface InitialSound {
  slot: number;
  /** 16-bit little-endian PCM; a short generated tone when left out. */
  pcm?: Uint8Array;
  metadata?: Metadata;
}

export interface DeviceEmulatorOptions {
  model?: EmulatedModel;
  /** The System Exclusive device id the device answers with and listens to (default 0). */
  deviceId?: number;
  serial?: string;
  /** Answer the Universal Identity Request (default true). */
  answersIdentity?: boolean;
  sounds?: InitialSound[];
  /** Milliseconds between a request and its reply (default 0: the next microtask). */
  latencyMs?: number;
  listPageEntries?: number | null;
  chunkSize?: number | null;
  lastPageStatus?: number;
  capacityBytes?: number;
}

const CMD_GREETING = 1;
const CMD_FILE = 5;
const FILE_SUBS_WITH_PHASE = new Set([2, 3, 7]);

/** A short deterministic tone, so listed sounds have real bytes and distinct checksums. */
export function generateTone(frames: number, seed: number): Uint8Array {
  const pcm = new Uint8Array(frames * 2);
  const view = new DataView(pcm.buffer);
  for (let i = 0; i < frames; i++)
    view.setInt16(i * 2, Math.round(Math.sin((i * (seed + 1)) / 20) * 12000), true);
  return pcm;
}

function defaultSounds(): InitialSound[] {
  const names = ['kick', 'snare', 'hat'];
  const sounds: InitialSound[] = names.map((name, i) => ({ slot: i + 1, metadata: { name } }));
  sounds.push({ slot: 950, metadata: { name: 'my loop' } });
  return sounds;
}

/**
 * A device at the far end of a MIDI cable: answers the identity request and the
 * file protocol from its own virtual file system. Replies go to `onReply`.
 */
export class DeviceEmulator {
  readonly profile: ModelProfile;
  readonly fs: VirtualFileSystem;
  readonly files: FileService;
  readonly faults = new FaultPlan();
  readonly serial: string;
  deviceId: number;
  answersIdentity: boolean;
  latencyMs: number;
  /** Every file-protocol request the device received, in order. */
  readonly requests: DecodedRequest[] = [];
  /** Time spent handling requests (ms), so a benchmark can tell device time from client time. */
  busyMs = 0;
  onReply: (bytes: Uint8Array) => void = () => {};
  /** Called when a fault makes the device vanish from the ports. */
  onVanish: () => void = () => {};
  /** Called with every request just before the device acts on it (`requestHooks.ts`). */
  onRequest: ((request: DecodedRequest) => void) | null = null;
  private lastCounter = 0;

  constructor(options: DeviceEmulatorOptions = {}) {
    this.profile = MODEL_PROFILES[options.model ?? 'EP-133'];
    this.deviceId = options.deviceId ?? 0;
    this.serial = options.serial ?? `EMU-${this.profile.model}-0001`;
    this.answersIdentity = options.answersIdentity ?? true;
    this.latencyMs = options.latencyMs ?? 0;
    this.fs = new VirtualFileSystem(this.profile);
    const settings: FileServiceSettings = {
      listPageEntries: options.listPageEntries ?? null,
      chunkSize: options.chunkSize ?? null,
      lastPageStatus: options.lastPageStatus ?? 0,
      capacityBytes: options.capacityBytes ?? DEFAULT_CAPACITY_BYTES,
    };
    this.files = new FileService(this.fs, this.profile, settings);
    for (const [i, sound] of (options.sounds ?? defaultSounds()).entries()) {
      this.fs.putSound(sound.slot, sound.pcm ?? generateTone(2000 + i * 100, sound.slot), {
        channels: 1,
        samplerate: 46875,
        format: 's16',
        ...(sound.metadata ?? {}),
      });
    }
  }

  get model(): EmulatedModel {
    return this.profile.model;
  }

  addFault(rule: FaultRule): void {
    this.faults.add(rule);
  }

  greetingText(): string {
    const p = this.profile;
    return [
      `chip_id:emulated`,
      `mode:normal`,
      `os_version:${p.osVersion}`,
      `product:${p.model}`,
      `serial:${this.serial}`,
      `sku:${p.sku}`,
      `sw_version:${p.osVersion}`,
      `bl_version:1.0.0`,
    ].join(';');
  }

  /** Bytes arriving from the host on the device's MIDI input. */
  receive(bytes: Uint8Array): void {
    const started = performance.now();
    try {
      if (this.isIdentityRequest(bytes)) {
        if (this.answersIdentity) this.deliver(this.identityReply(), this.latencyMs);
        return;
      }
      const frame = readRequestFrame(bytes);
      if (!frame || frame.deviceId !== this.deviceId) return;
      this.handleFrame(frame);
    } finally {
      this.busyMs += performance.now() - started;
    }
  }

  private isIdentityRequest(b: Uint8Array): boolean {
    return (
      b.length === 6 &&
      b[0] === 0xf0 &&
      b[1] === 0x7e &&
      (b[2] === 0x7f || b[2] === this.deviceId) &&
      b[3] === 0x06 &&
      b[4] === 0x01
    );
  }

  identityReply(): Uint8Array {
    const p = this.profile;
    const [major, minor, patch] = p.osVersion.split('.').map(Number);
    return Uint8Array.from([
      0xf0,
      0x7e,
      this.deviceId,
      0x06,
      0x02,
      ...MANUFACTURER,
      ...p.family,
      ...p.member,
      major,
      minor,
      patch,
      0,
      0xf7,
    ]);
  }

  private decode(frame: RequestFrame): DecodedRequest {
    const request: DecodedRequest = { command: frame.command, counter: frame.counter };
    if (frame.command === CMD_FILE && frame.args.length > 0) {
      request.sub = frame.args[0];
      if (FILE_SUBS_WITH_PHASE.has(request.sub) && frame.args.length > 1)
        request.phase = frame.args[1];
      const indexAt = this.blockIndexOffset(frame.args);
      if (indexAt !== null && frame.args.length >= indexAt + 2)
        request.index = (frame.args[indexAt] << 8) | frame.args[indexAt + 1];
      const fileAt = this.fileIdOffset(frame.args);
      if (fileAt !== null && frame.args.length >= fileAt + 2)
        request.fileId = (frame.args[fileAt] << 8) | frame.args[fileAt + 1];
    }
    return request;
  }

  /** Where a request that names one file carries its id, or none for other requests. */
  private fileIdOffset(args: Uint8Array): number | null {
    const [sub, phase, step] = args;
    if (sub === 2 && phase === 0) return 3; // upload start: flags, then the file id
    if (sub === 3 && phase === 0) return 2; // download start
    if (sub === 6) return 1; // delete
    if (sub === 7 && (phase === 1 || phase === 2)) return 2; // metadata write, read
    if (sub === 7 && phase === 4 && step === 0) return 3; // paged metadata write start
    return null;
  }

  /** Where a numbered data frame carries its block number, or none for other requests. */
  private blockIndexOffset(args: Uint8Array): number | null {
    const [sub, phase, step] = args;
    if ((sub === 2 || sub === 3) && phase === 1) return 2;
    if (sub === 7 && phase === 4 && step === 1) return 3;
    return null;
  }

  private handleFrame(frame: RequestFrame): void {
    const request = this.decode(frame);
    this.requests.push(request);
    this.onRequest?.(request);
    const fault = this.faults.take(request);
    const previousCounter = this.lastCounter;
    this.lastCounter = frame.counter;
    if (fault) {
      this.applyFault(fault, frame, previousCounter);
      return;
    }
    this.answer(frame, this.execute(frame), this.latencyMs);
  }

  private execute(frame: RequestFrame): Answer {
    if (frame.command === CMD_GREETING) {
      return { status: 0, data: new TextEncoder().encode(`${this.greetingText()}\0`) };
    }
    if (frame.command === CMD_FILE) return this.files.handle(frame.args);
    return refusal('unknown command');
  }

  private applyFault(fault: FaultAction, frame: RequestFrame, previousCounter: number): void {
    switch (fault.kind) {
      case 'drop':
        return;
      case 'delay':
        this.answer(frame, this.execute(frame), fault.ms);
        return;
      case 'refuse':
        this.answer(frame, refusal(fault.text ?? '', fault.status), this.latencyMs);
        return;
      case 'disconnect':
        if (fault.afterActing) this.execute(frame);
        this.files.resetSession();
        this.onVanish();
        return;
      case 'staleCounter':
        this.answer({ ...frame, counter: previousCounter }, this.execute(frame), this.latencyMs);
        return;
      case 'flipBit':
        this.answer(frame, this.execute(frame), this.latencyMs);
        this.files.flipTransferBit(fault.byte, fault.bit);
        return;
      case 'wrongDeviceId': {
        const answer = this.execute(frame);
        this.deliver(
          writeReplyFrame(frame, answer.status, answer.data, (this.deviceId + 1) & 0x7f),
          this.latencyMs,
        );
        return;
      }
    }
  }

  private answer(frame: RequestFrame, answer: Answer, latencyMs: number): void {
    this.deliver(writeReplyFrame(frame, answer.status, answer.data, this.deviceId), latencyMs);
  }

  private deliver(bytes: Uint8Array, latencyMs: number): void {
    if (latencyMs > 0) setTimeout(() => this.onReply(bytes), latencyMs);
    else queueMicrotask(() => this.onReply(bytes));
  }

  /** What a power cycle does to the device's sessions (files stay). */
  powerCycle(): void {
    this.files.resetSession();
  }
}
