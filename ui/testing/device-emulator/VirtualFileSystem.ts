import { crc32 } from './crc32';
import { MAX_SAMPLE_SLOT, type ModelProfile } from './models';
import { writeTar, type TarEntry } from './tar';

export type Metadata = Record<string, unknown>;

export interface VNode {
  id: number;
  parentId: number;
  name: string;
  isDir: boolean;
  /** A sound's 16-bit PCM, or a project folder's tar archive. */
  data: Uint8Array | null;
  metadata: Metadata;
}

export const ROOT_ID = 0;
export const SOUNDS_ID = 1000;
export const PROJECTS_ID = 2000;
export const PROJECT_COUNT = 9;
const PAD_GROUPS = ['a', 'b', 'c', 'd'];
const PADS_PER_GROUP = 12;

export function slotFileName(slot: number): string {
  return `${String(slot).padStart(3, '0')}.pcm`;
}

export function projectFolderName(project: number): string {
  return String(project).padStart(2, '0');
}

/** The device's folders and files, addressed by 16-bit node ids. Sounds use their slot as node id. */
export class VirtualFileSystem {
  private readonly nodes = new Map<number, VNode>();
  private nextId = 3000;

  constructor(private readonly profile: ModelProfile) {
    this.add({ id: ROOT_ID, parentId: ROOT_ID, name: '', isDir: true, data: null, metadata: {} });
    this.add({
      id: SOUNDS_ID,
      parentId: ROOT_ID,
      name: 'sounds',
      isDir: true,
      data: null,
      metadata: {},
    });
    this.add({
      id: PROJECTS_ID,
      parentId: ROOT_ID,
      name: 'projects',
      isDir: true,
      data: null,
      metadata: {},
    });
    for (let p = 1; p <= PROJECT_COUNT; p++) this.createProject(p, this.defaultProjectTar());
  }

  private add(node: VNode): VNode {
    this.nodes.set(node.id, node);
    return node;
  }

  private allocateId(): number {
    while (this.nodes.has(this.nextId)) this.nextId++;
    return this.nextId++;
  }

  get(id: number): VNode | undefined {
    return this.nodes.get(id);
  }

  children(parentId: number): VNode[] {
    const out: VNode[] = [];
    for (const node of this.nodes.values())
      if (node.parentId === parentId && node.id !== ROOT_ID) out.push(node);
    return out.sort((a, b) => a.id - b.id);
  }

  isSound(node: VNode): boolean {
    return node.parentId === SOUNDS_ID && !node.isDir;
  }

  isProjectFolder(node: VNode): boolean {
    return node.parentId === PROJECTS_ID && node.isDir;
  }

  isFactoryLocked(slot: number): boolean {
    return this.profile.romLockedFactory && slot >= 1 && slot <= this.profile.factorySlotMax;
  }

  sound(slot: number): VNode | undefined {
    const node = this.nodes.get(slot);
    return node && this.isSound(node) ? node : undefined;
  }

  /** Writes a sound into a slot, replacing what was there; the device computes crc itself. */
  putSound(slot: number, pcm: Uint8Array, metadata: Metadata): VNode {
    if (slot < 1 || slot > MAX_SAMPLE_SLOT) throw new RangeError(`slot ${slot} out of range`);
    const node: VNode = {
      id: slot,
      parentId: SOUNDS_ID,
      name: slotFileName(slot),
      isDir: false,
      data: pcm,
      metadata: { ...metadata, crc: crc32(pcm) },
    };
    return this.add(node);
  }

  /** The lowest free slot a write may use, or none. */
  firstFreeSlot(): number | null {
    for (let slot = 1; slot <= MAX_SAMPLE_SLOT; slot++) {
      if (!this.nodes.has(slot) && !this.isFactoryLocked(slot)) return slot;
    }
    return null;
  }

  remove(id: number): void {
    for (const child of this.children(id)) this.remove(child.id);
    this.nodes.delete(id);
  }

  soundsBytesUsed(): number {
    let used = 0;
    for (const node of this.children(SOUNDS_ID)) used += node.data?.length ?? 0;
    return used;
  }

  projectFolder(project: number): VNode | undefined {
    return this.children(PROJECTS_ID).find((n) => n.name === projectFolderName(project));
  }

  /** Creates (or replaces the archive of) a project folder with its pad tree. */
  createProject(project: number, tar: Uint8Array, name = projectFolderName(project)): VNode {
    const existing = this.children(PROJECTS_ID).find((n) => n.name === name);
    if (existing) {
      existing.data = tar;
      return existing;
    }
    const folder = this.add({
      id: this.allocateId(),
      parentId: PROJECTS_ID,
      name,
      isDir: true,
      data: tar,
      metadata: {},
    });
    const pads = this.add({
      id: this.allocateId(),
      parentId: folder.id,
      name: 'pads',
      isDir: true,
      data: null,
      metadata: {},
    });
    for (const group of PAD_GROUPS) {
      const groupDir = this.add({
        id: this.allocateId(),
        parentId: pads.id,
        name: group,
        isDir: true,
        data: null,
        metadata: {},
      });
      for (let pad = 1; pad <= PADS_PER_GROUP; pad++) {
        const padName = `p${String(pad).padStart(2, '0')}`;
        this.add({
          id: this.allocateId(),
          parentId: groupDir.id,
          name: padName,
          isDir: false,
          data: new Uint8Array(this.profile.padFileSize),
          metadata: { sym: 0 },
        });
      }
    }
    return folder;
  }

  /** The pad file of a project (group "a".."d", pad 1..12). */
  padNode(project: number, group: string, pad: number): VNode | undefined {
    const folder = this.projectFolder(project);
    const pads = folder && this.children(folder.id).find((n) => n.name === 'pads');
    const groupDir = pads && this.children(pads.id).find((n) => n.name === group);
    return (
      groupDir &&
      this.children(groupDir.id).find((n) => n.name === `p${String(pad).padStart(2, '0')}`)
    );
  }

  defaultProjectTar(): Uint8Array {
    const entries: TarEntry[] = [{ name: 'pads' }];
    for (const group of PAD_GROUPS) {
      entries.push({ name: `pads/${group}` });
      for (let pad = 1; pad <= PADS_PER_GROUP; pad++) {
        entries.push({
          name: `pads/${group}/p${String(pad).padStart(2, '0')}`,
          data: new Uint8Array(this.profile.padFileSize),
        });
      }
    }
    entries.push(
      { name: 'patterns' },
      { name: 'settings', data: new Uint8Array(this.profile.settingsFileSize) },
    );
    return writeTar(entries);
  }
}
