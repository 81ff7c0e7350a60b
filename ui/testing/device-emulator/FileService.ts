import { MAX_SAMPLE_SLOT, SOUND_RANGES, type ModelProfile, type Span } from './models';
import {
  PROJECTS_ID,
  SOUNDS_ID,
  type Metadata,
  type VNode,
  type VirtualFileSystem,
} from './VirtualFileSystem';
import { ArgReader, BlockSequence, ReplyWriter } from './wire';

/** A device answer before framing: status and the data that follows it (unpacked). */
export interface Answer {
  status: number;
  data: Uint8Array;
}

const OK_EMPTY: Answer = { status: 0, data: new Uint8Array(0) };

/** A refusal carries the device's text after the status, ended by a 0 byte. */
export function refusal(text: string, status = 1, terminate = true): Answer {
  return { status, data: new ReplyWriter().text(text, terminate).done() };
}

class Refusal extends Error {
  constructor(readonly answer: Answer) {
    super(new TextDecoder().decode(answer.data));
  }
}

function refuse(text: string): never {
  throw new Refusal(refusal(text));
}

const READ_ONLY_KEYS = ['crc', 'type', 'sound.loopstart', 'sound.loopend'];

const inSpan = (value: unknown, span: Span) =>
  typeof value === 'number' &&
  Number.isFinite(value) &&
  (!span.whole || Number.isInteger(value)) &&
  value >= span.min &&
  value <= span.max;

/** Whether an upload's audio information is one the device takes. */
function audioInfoFits(audio: { channels?: unknown; samplerate?: unknown }): boolean {
  if (audio.channels !== undefined && !SOUND_RANGES.channels.includes(audio.channels as number))
    return false;
  return audio.samplerate === undefined || inSpan(audio.samplerate, SOUND_RANGES.samplerate);
}

/** Whether every value of a metadata write is one the device takes (the play mode aside). */
function valuesFit(record: Metadata): boolean {
  if (!audioInfoFits(record)) return false;
  if ('format' in record && !SOUND_RANGES.formats.includes(record.format as string)) return false;
  for (const [key, span] of Object.entries(SOUND_RANGES.spans))
    if (key in record && !inSpan(record[key], span)) return false;
  return !('name' in record) || typeof record.name === 'string';
}
const NAME_LIMIT = 16;
const DIRECTORY_FLAG = 0x02;

interface PutState {
  kind: 'sound' | 'project';
  target: number;
  projectName: string;
  size: number;
  name: string;
  audio: { channels?: number; samplerate?: number };
  blocks: BlockSequence;
}

interface PagedMetadataState {
  node: VNode;
  length: number;
  blocks: BlockSequence;
}

export interface TransferLevers {
  /** Store the next sound upload in this slot instead of the one it announced. */
  misplaceInto: number | null;
  /** Acknowledge the next upload but store nothing. */
  dropNext: boolean;
  /**
   * Announce downloads this many bytes larger (positive: the data runs out early)
   * or smaller (negative: pages carry bytes past the announced size) than they are.
   */
  downloadSizeSkew: number;
}

export interface FileServiceSettings {
  /** Entries per listing page; null fills each page up to the chunk size. */
  listPageEntries: number | null;
  /** Chunk size answered to a session start; null grants what was asked. */
  chunkSize: number | null;
  /** Status of the final download page. */
  lastPageStatus: number;
  capacityBytes: number;
}

/** The device's file system commands: sessions, listings, transfers, metadata, playback and deletion. */
export class FileService {
  sessionOpen = false;
  chunkSize = 1024;
  playing: number | null = null;
  activeProject = 1;
  private put: PutState | null = null;
  private get: { node: VNode; bytes: Uint8Array } | null = null;
  private paged: PagedMetadataState | null = null;
  readonly levers: TransferLevers = { misplaceInto: null, dropNext: false, downloadSizeSkew: 0 };

  constructor(
    private readonly fs: VirtualFileSystem,
    private readonly profile: ModelProfile,
    readonly settings: FileServiceSettings,
  ) {}

  /** Forgets every session: what a power cycle or unplug does. */
  resetSession(): void {
    this.sessionOpen = false;
    this.put = null;
    this.get = null;
    this.paged = null;
    this.playing = null;
  }

  handle(args: Uint8Array): Answer {
    const r = new ArgReader(args);
    try {
      const sub = r.u8();
      switch (sub) {
        case 1:
          return this.init(r);
        case 2:
          return r.u8() === 0 ? this.putInit(r) : this.putData(r);
        case 3:
          return r.u8() === 0 ? this.getInit(r) : this.getData(r);
        case 4:
          return this.list(r);
        case 5:
          return this.playback(r);
        case 6:
          return this.remove(r);
        case 7:
          return this.metadata(r);
        default:
          return refusal('unknown command');
      }
    } catch (error) {
      if (error instanceof Refusal) return error.answer;
      if (error instanceof RangeError) return refusal('invalid argument');
      throw error;
    }
  }

  private dataRoom(): number {
    // Reply frame = 8 header + 2 + packed(data) + 1 must fit the chunk size.
    const packedRoom = this.chunkSize - 11;
    return packedRoom - Math.ceil(packedRoom / 8);
  }

  private init(r: ArgReader): Answer {
    const flag = r.u8();
    const requested = r.u32();
    this.chunkSize = this.settings.chunkSize ?? requested;
    this.sessionOpen = true;
    this.put = null;
    this.get = null;
    this.paged = null;
    return { status: 0, data: new ReplyWriter().u8(flag).u32(this.chunkSize).done() };
  }

  private requireSession(): void {
    if (!this.sessionOpen) refuse('not initialized');
  }

  /** A metadata write needs a session and a slot outside the read-only factory sounds. */
  private requireWritableMetadata(fileId: number): void {
    this.requireSession();
    if (this.fs.isFactoryLocked(fileId)) refuse('invalid area');
  }

  // ---- listing ----

  private list(r: ArgReader): Answer {
    const page = r.u16();
    const parentId = r.u16();
    const parent = this.fs.get(parentId);
    const entries = parent?.isDir ? this.fs.children(parentId) : [];
    const pages = this.paginate(entries);
    const w = new ReplyWriter().u16(page);
    for (const node of pages[page] ?? []) this.writeEntry(w, node);
    return { status: 0, data: w.done() };
  }

  private entrySize(node: VNode): number {
    return 7 + new TextEncoder().encode(node.name).length + 1;
  }

  private paginate(entries: VNode[]): VNode[][] {
    const pages: VNode[][] = [];
    const room = this.dataRoom() - 2;
    let current: VNode[] = [];
    let used = 0;
    for (const node of entries) {
      const size = this.entrySize(node);
      const full =
        this.settings.listPageEntries !== null
          ? current.length >= this.settings.listPageEntries
          : used + size > room;
      if (full && current.length > 0) {
        pages.push(current);
        current = [];
        used = 0;
      }
      current.push(node);
      used += size;
    }
    if (current.length > 0) pages.push(current);
    return pages;
  }

  private writeEntry(w: ReplyWriter, node: VNode): void {
    w.u16(node.id)
      .u8(node.isDir ? DIRECTORY_FLAG : 0)
      .u32(node.data && !node.isDir ? node.data.length : 0)
      .text(node.name);
  }

  // ---- upload ----

  private putInit(r: ArgReader): Answer {
    const flags = r.u8();
    const fileId = r.u16();
    const parentId = r.u16();
    const size = r.u32();
    const name = r.cString();
    const audioText = r.remaining > 0 ? r.cString() : '';
    // The opening refusals carry their text without a terminator.
    const deny = (text: string): Answer => refusal(text, 1, false);
    if (!this.sessionOpen) return deny('not initialized');
    let audio: PutState['audio'] = {};
    if (audioText) {
      try {
        audio = JSON.parse(audioText) as PutState['audio'];
      } catch {
        return deny('invalid audio info');
      }
      if (!audioInfoFits(audio)) return deny('value out of range');
    }
    if (flags & 0x01) {
      if (parentId !== SOUNDS_ID) return deny('invalid area');
      const slot = fileId === 0 ? this.fs.firstFreeSlot() : fileId;
      if (slot === null) return deny('no free slot');
      if (slot > MAX_SAMPLE_SLOT) return deny('invalid file id');
      if (this.fs.isFactoryLocked(slot)) return deny('invalid area');
      const replaced = this.fs.sound(slot)?.data?.length ?? 0;
      if (this.fs.soundsBytesUsed() - replaced + size > this.settings.capacityBytes)
        return deny('not enough space');
      this.put = {
        kind: 'sound',
        target: slot,
        projectName: '',
        size,
        name,
        audio,
        blocks: new BlockSequence(),
      };
      return { status: 0, data: new ReplyWriter().u16(slot).done() };
    }
    if (flags & 0x02) {
      if (parentId !== PROJECTS_ID) return deny('invalid area');
      let folder: VNode | undefined;
      if (fileId !== 0) {
        folder = this.fs.get(fileId);
        if (!folder || !this.fs.isProjectFolder(folder)) return deny('invalid file id');
      }
      const projectName = folder?.name ?? name;
      if (!/^\d{2}$/.test(projectName)) return deny('invalid area');
      const target =
        folder?.id ??
        this.fs.createProject(Number(projectName), this.fs.defaultProjectTar(), projectName).id;
      this.put = {
        kind: 'project',
        target,
        projectName,
        size,
        name,
        audio,
        blocks: new BlockSequence(),
      };
      return { status: 0, data: new ReplyWriter().u16(target).done() };
    }
    return deny('invalid area');
  }

  private putData(r: ArgReader): Answer {
    const put = this.put;
    if (!put) return refusal('not initialized');
    const step = this.acceptBlock(put.blocks, r);
    if (step !== 'closed') return step;
    this.put = null;
    this.finishUpload(put, put.blocks.bytes());
    return OK_EMPTY;
  }

  /** One numbered data block; answers the reply unless the sequence just closed. */
  private acceptBlock(blocks: BlockSequence, r: ArgReader): Answer | 'closed' {
    const index = r.u16();
    const outcome = blocks.accept(index, r.rest());
    if (outcome === 'out of order') return refusal('invalid offset');
    return outcome === 'closed' ? 'closed' : OK_EMPTY;
  }

  private finishUpload(put: PutState, data: Uint8Array): void {
    if (this.levers.dropNext) {
      this.levers.dropNext = false;
      return;
    }
    if (put.kind === 'project') {
      this.fs.createProject(Number(put.projectName), data, put.projectName);
      return;
    }
    let slot = put.target;
    if (this.levers.misplaceInto !== null) {
      slot = this.levers.misplaceInto;
      this.levers.misplaceInto = null;
    }
    this.fs.putSound(slot, data, {
      name: [...put.name].slice(0, NAME_LIMIT).join(''),
      channels: put.audio.channels ?? 1,
      samplerate: put.audio.samplerate ?? 46875,
      format: 's16',
    });
  }

  // ---- download ----

  private getInit(r: ArgReader): Answer {
    const fileId = r.u16();
    const offset = r.u32();
    const node = this.fs.get(fileId);
    if (!node || !node.data) return refusal('invalid file id');
    if (offset !== 0)
      return refusal(this.fs.isSound(node) ? 'offset not supported for raw' : 'invalid offset');
    this.get = { node, bytes: node.data };
    const announced = Math.max(0, node.data.length + this.levers.downloadSizeSkew);
    const w = new ReplyWriter()
      .u8(node.isDir ? DIRECTORY_FLAG : 0)
      .u16(node.id)
      .u32(announced)
      .text(node.name);
    return { status: 0, data: w.done() };
  }

  /** The download under way sends its file with one bit flipped; the file itself is kept. */
  flipTransferBit(byte?: number, bit = 0): void {
    if (!this.get || this.get.bytes.length === 0) return;
    const bytes = this.get.bytes.slice();
    const at = Math.min(byte ?? bytes.length >> 1, bytes.length - 1);
    bytes[at] ^= 1 << (bit & 7);
    this.get = { ...this.get, bytes };
  }

  private getData(r: ArgReader): Answer {
    const page = r.u16();
    if (!this.get) return refusal('not initialized');
    const room = this.dataRoom() - 2;
    const { bytes } = this.get;
    const start = page * room;
    const slice = bytes.subarray(
      Math.min(start, bytes.length),
      Math.min(start + room, bytes.length),
    );
    const last = start + room >= bytes.length;
    const w = new ReplyWriter().u16(page).raw(slice);
    return { status: last && slice.length > 0 ? this.settings.lastPageStatus : 0, data: w.done() };
  }

  // ---- playback and deletion ----

  private playback(r: ArgReader): Answer {
    const action = r.u8();
    const fileId = r.u16();
    const node = this.fs.get(fileId);
    if (!node || !this.fs.isSound(node)) return refusal('invalid file id');
    if (action === 1) this.playing = fileId;
    else if (action === 2) this.playing = null;
    else return refusal('unknown command');
    return OK_EMPTY;
  }

  private remove(r: ArgReader): Answer {
    const fileId = r.u16();
    this.requireSession();
    const node = this.fs.get(fileId);
    if (!node) return refusal('invalid file id');
    if (node.isDir) return refusal('invalid area');
    if (this.fs.isSound(node) && this.fs.isFactoryLocked(fileId))
      return refusal('failed to delete');
    if (this.playing === fileId) return refusal('failed to delete');
    this.fs.remove(fileId);
    return OK_EMPTY;
  }

  // ---- metadata ----

  private metadata(r: ArgReader): Answer {
    const op = r.u8();
    if (op === 2) return this.metadataGet(r);
    if (op === 1) {
      const fileId = r.u16();
      const text = r.cString();
      this.requireWritableMetadata(fileId);
      return this.applyWrite(this.fs.get(fileId), text);
    }
    if (op === 4) return r.u8() === 0 ? this.pagedInit(r) : this.pagedData(r);
    return refusal('unknown command');
  }

  /** The record the device shows for a node; the sounds folder reports its storage figures. */
  metadataOf(node: VNode): Metadata {
    if (node.id === SOUNDS_ID) {
      const used = this.fs.soundsBytesUsed();
      return {
        max_capacity: this.settings.capacityBytes,
        free_space_in_bytes: this.settings.capacityBytes - used,
      };
    }
    if (node.id === PROJECTS_ID) return { ...node.metadata, active: this.activeProject * 1000 };
    return node.metadata;
  }

  private metadataGet(r: ArgReader): Answer {
    const fileId = r.u16();
    const page = r.u16();
    const node = this.fs.get(fileId);
    if (!node) return { status: 1, data: new ReplyWriter().u16(page).done() };
    const text = new ReplyWriter().text(JSON.stringify(this.metadataOf(node))).done();
    const room = this.dataRoom() - 2;
    const start = page * room;
    const w = new ReplyWriter().u16(page);
    if (start < text.length) w.raw(text.subarray(start, start + room));
    return { status: 0, data: w.done() };
  }

  private pagedInit(r: ArgReader): Answer {
    const fileId = r.u16();
    const length = r.u32();
    this.requireWritableMetadata(fileId);
    const node = this.fs.get(fileId);
    if (!node) return refusal('invalid file id');
    this.paged = { node, length, blocks: new BlockSequence() };
    return OK_EMPTY;
  }

  private pagedData(r: ArgReader): Answer {
    const paged = this.paged;
    if (!paged) return refusal('not initialized');
    const step = this.acceptBlock(paged.blocks, r);
    if (step !== 'closed') return step;
    this.paged = null;
    return this.applyWrite(paged.node, new TextDecoder().decode(paged.blocks.bytes()));
  }

  private applyWrite(node: VNode | undefined, text: string): Answer {
    this.requireSession();
    if (!node) return refusal('invalid file id');
    let record: Metadata;
    try {
      record = JSON.parse(text) as Metadata;
    } catch {
      return refusal('invalid json');
    }
    if (typeof record !== 'object' || record === null || Array.isArray(record))
      return refusal('invalid json');
    if (READ_ONLY_KEYS.some((k) => k in record)) return refusal('value out of range');
    const playmode = record['sound.playmode'];
    if (playmode !== undefined) {
      if (typeof playmode !== 'string') return refusal('value out of range');
      if (!this.profile.playmodes.includes(playmode)) return refusal('unknown playmode');
    }
    if ('time.mode' in record && typeof record['time.mode'] !== 'string')
      return refusal('value out of range');
    if (!valuesFit(record)) return refusal('value out of range');
    const zoned =
      (Array.isArray(record.regions) && record.regions.length > 0) ||
      record['sample.mode'] === 'multi';
    if (zoned && !this.profile.multisamples) return refusal('value out of range');
    if (node.id === PROJECTS_ID && typeof record.active === 'number') {
      this.activeProject = Math.round(record.active / 1000);
      return OK_EMPTY;
    }
    for (const [key, value] of Object.entries(record)) {
      // A play mode only takes effect together with a release in the same write.
      if (key === 'sound.playmode' && !('envelope.release' in record)) continue;
      node.metadata[key] =
        key === 'name' && typeof value === 'string'
          ? [...value].slice(0, NAME_LIMIT).join('')
          : value;
    }
    return OK_EMPTY;
  }
}
