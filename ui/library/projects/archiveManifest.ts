// What the library import takes from a backup's records: the device's name for its model
// (meta.json), and per slot the manifest's entry (manifest.json): the device's settings record
// and the device's own name for the sound, which a member's file name cannot carry whole (a
// "/" is dropped from it so that the member stays directly under "sounds/").
import { parseBoundedJson, type BoundedZip } from '../../core';
import type { SampleMetadata } from '../../device';
import { METADATA_MEMBER_BYTES } from '../../project-codec';

/** The part of an opened archive the import uses. */
export type MemberReader = Pick<BoundedZip, 'has' | 'files' | 'read'>;

/** A record member ("name", else "/name"), or null when absent or unreadable as JSON. */
export function readJsonMember(zip: MemberReader, name: string): unknown {
  const found = [name, `/${name}`].find((candidate) => zip.has(candidate));
  if (found === undefined) return null;
  const bytes = zip.read(found, METADATA_MEMBER_BYTES);
  try {
    // Scanned for depth first: a record nested past any real one is never parsed.
    return parseBoundedJson(new TextDecoder().decode(bytes));
  } catch {
    return null;
  }
}

/** What the manifest lists for one slot. */
export interface ListedSound {
  metadata?: SampleMetadata;
  /** The sound's name as the device knows it, when the manifest records one. */
  deviceName?: string;
}

/** A device file name with no name of its own ("007.pcm"), as the manifest keeps for those. */
const BARE_FILE_NAME = /^\d{1,3}(\.(pcm|wav))?$/i;

const nameOf = (value: unknown) =>
  typeof value === 'string' && value.trim() !== '' && !BARE_FILE_NAME.test(value.trim())
    ? value
    : undefined;

/** Every slot the manifest lists, the first entry of a slot winning. */
export function listedSounds(zip: MemberReader): Map<number, ListedSound> {
  const out = new Map<number, ListedSound>();
  const manifest = readJsonMember(zip, 'manifest.json') as { sounds?: unknown } | null;
  if (!manifest || !Array.isArray(manifest.sounds)) return out;
  for (const entry of manifest.sounds as Array<Record<string, unknown> | null>) {
    if (typeof entry?.slot !== 'number' || out.has(entry.slot)) continue;
    const metadata = entry.metadata;
    const record =
      metadata && typeof metadata === 'object' && !Array.isArray(metadata)
        ? (metadata as SampleMetadata)
        : undefined;
    const deviceName = nameOf(record?.name) ?? nameOf(entry.name);
    out.set(entry.slot, {
      ...(record ? { metadata: record } : {}),
      ...(deviceName ? { deviceName } : {}),
    });
  }
  return out;
}
