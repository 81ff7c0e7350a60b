// The project share bundle: the archive, its samples and a manifest in one stored ZIP, held to
// the sharing service's size limit before and after it is built.
import { replaceDisallowedCharacters, zipBytes, type ZipEntry } from '../../core';
import type { LibraryProject } from '../../library';

export const SHARE_LIMIT_BYTES = 26_214_400;
export const MIB = 1_048_576;

export interface ProjectShareManifest {
  formatVersion: 1;
  type: 'ep-project';
  name: string;
  bpm: number;
  sourceDeviceModel?: string;
  sourceSlot?: string;
  createdAt: number;
  exportedAt: number;
  project: 'project.tar';
  sampleCount: number;
  samples: Array<{ file: string; soundId: number; name?: string }>;
}

export interface ShareBundle {
  blob: Blob;
  filename: string;
  totalBytes: number;
  sampleCount: number;
}

const SHARE_NAME_CHARACTER = /^[A-Za-z0-9_\- ]$/;

/**
 * Letters, digits, "_", "-" and single spaces; one trailing ".wav"/".zip" dropped first. Any
 * other character a reader sees (an emoji too) becomes one "_".
 */
export function sanitizeShareName(text: string): string {
  return replaceDisallowedCharacters(text.replace(/\.(wav|zip)$/i, ''), SHARE_NAME_CHARACTER)
    .replace(/\s+/g, ' ')
    .trim();
}

function uniqueFileName(stem: string, used: Set<string>): string {
  let candidate = `${stem}.wav`;
  for (let n = 2; used.has(candidate.toLowerCase()); n += 1) candidate = `${stem}_${n}.wav`;
  used.add(candidate.toLowerCase());
  return candidate;
}

const sizeInMb = (bytes: number) => Math.round(bytes / MIB);

export function buildProjectShareBundle(
  record: LibraryProject,
  limit = SHARE_LIMIT_BYTES,
  now = Date.now(),
): ShareBundle {
  const samples = record.samples ?? [];
  const totalBytes = samples.reduce((sum, s) => sum + s.wavData.length, record.tarData.length);
  if (totalBytes > limit) {
    throw new Error(
      `This project is ${sizeInMb(totalBytes)} MB with its samples, over the ${sizeInMb(limit)} MB sharing limit.`,
    );
  }
  const members: ZipEntry[] = [{ name: 'project.tar', data: record.tarData }];
  const used = new Set<string>();
  const listed: ProjectShareManifest['samples'] = [];
  for (const [index, sample] of samples.entries()) {
    const fallback = `sound_${sample.soundId === 0 ? index + 1 : sample.soundId}`;
    const stem = sanitizeShareName(sample.name ?? '') || fallback;
    const file = `samples/${uniqueFileName(stem, used)}`;
    members.push({ name: file, data: sample.wavData });
    listed.push({ file, soundId: sample.soundId, ...(sample.name ? { name: sample.name } : {}) });
  }
  const manifest: ProjectShareManifest = {
    formatVersion: 1,
    type: 'ep-project',
    name: record.name,
    bpm: record.bpm,
    ...(record.sourceDeviceModel ? { sourceDeviceModel: record.sourceDeviceModel } : {}),
    ...(record.sourceSlot ? { sourceSlot: record.sourceSlot } : {}),
    createdAt: record.createdAt,
    exportedAt: now,
    project: 'project.tar',
    sampleCount: samples.length,
    samples: listed,
  };
  members.push({
    name: 'manifest.json',
    data: new TextEncoder().encode(JSON.stringify(manifest, null, 2)),
  });
  const bytes = zipBytes(members, { modifiedAt: now });
  return {
    blob: new Blob([bytes as BlobPart], { type: 'application/zip' }),
    filename: `${sanitizeShareName(record.name) || 'ep-project'}.zip`,
    totalBytes,
    sampleCount: samples.length,
  };
}
