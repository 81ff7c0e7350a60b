// The pack ZIP: the samples' WAV files as they are, a manifest that pack import reads
// back, and a README for whoever unpacks it by hand.
import {
  fileNameOfPath,
  getEndpoint,
  isIOS,
  saveStreamed,
  writeZip,
  zipBytes,
  type ShareResult,
  type ZipEntry,
  type ZipOptions,
} from '../../core';
import { getSamplePack, listSamplePacks, recordPackEvent } from './packStore';
import type { SamplePack } from './packTypes';

const IOS_EXPORT_LIMIT = 50 * 1024 * 1024;

/** Every member stored, dated in UTC: the same pack makes the same archive wherever it is made. */
const packZipOptions = (exportedAt: number): ZipOptions => ({
  modifiedAt: exportedAt,
  utcTimes: true,
});

export function sanitisePackFileName(name: string | undefined, fallback: string): string {
  const cleaned = (name ?? '')
    .replace(/\.wav$/i, '')
    .replace(/[^A-Za-z0-9_\- ]/g, '_')
    .replace(/ +/g, ' ')
    .trim();
  return cleaned === '' ? fallback : cleaned;
}

export interface PackManifestSample {
  file: string;
  name: string;
  sampleRate: number;
  bitDepth: number;
  channels: number;
  rootNote?: number;
  sourceLabel?: string;
}

export interface PackManifest {
  formatVersion: 1;
  name: string;
  description?: string;
  tags: string[];
  createdAt: number;
  exportedAt: number;
  sampleCount: number;
  samples: PackManifestSample[];
}

export function packReadme(pack: SamplePack, productPage: string): string {
  const n = pack.samples.length;
  return [
    pack.name,
    ...(pack.description ? [pack.description] : []),
    n === 1 ? '1 sample.' : `${n} samples.`,
    '',
    'Made with Tamblewick, the sample tool for Teenage Engineering EP devices.',
    'To import this pack: open Tamblewick, go to Sample Packs and drop this zip in.',
    `Free download for Mac, Windows, Linux, Android and iOS: ${productPage}`,
  ].join('\n');
}

/** The archive of a pack with its audio loaded, and the file name it is offered under. */
export function buildPackZip(
  pack: SamplePack,
  exportedAt: number,
  productPage: string,
): { bytes: Uint8Array; filename: string } {
  const { entries, filename } = packZipEntries(pack, exportedAt, productPage);
  return { bytes: zipBytes(entries, packZipOptions(exportedAt)), filename };
}

/** The members of a pack's archive in order, and the file name it is offered under. */
export function packZipEntries(
  pack: SamplePack,
  exportedAt: number,
  productPage: string,
): { entries: ZipEntry[]; filename: string } {
  const used = new Set<string>();
  const entries: ZipEntry[] = [];
  const samples: PackManifestSample[] = [];
  pack.samples.forEach((sample, index) => {
    const base = sanitisePackFileName(sample.name, `sample_${index + 1}`);
    let file = `${base}.wav`;
    for (let w = 2; used.has(file.toLowerCase()); w++) file = `${base}_${w}.wav`;
    used.add(file.toLowerCase());
    entries.push({ name: `samples/${file}`, data: sample.audioData });
    samples.push({
      file: `samples/${file}`,
      name: sample.name,
      sampleRate: sample.sampleRate,
      bitDepth: sample.bitDepth,
      channels: sample.channels,
      ...(sample.rootNote !== undefined ? { rootNote: sample.rootNote } : {}),
      ...(sample.sourceLabel ? { sourceLabel: sample.sourceLabel } : {}),
    });
  });
  const manifest: PackManifest = {
    formatVersion: 1,
    name: pack.name,
    ...(pack.description ? { description: pack.description } : {}),
    tags: pack.tags ?? [],
    createdAt: pack.createdAt,
    exportedAt,
    sampleCount: pack.samples.length,
    samples,
  };
  const encoder = new TextEncoder();
  const all: ZipEntry[] = [
    ...(entries.length > 0 ? [{ name: 'samples/', data: new Uint8Array(0) }] : []),
    ...entries,
    { name: 'manifest.json', data: encoder.encode(JSON.stringify(manifest, null, 2)) },
    { name: 'README.txt', data: encoder.encode(packReadme(pack, productPage)) },
  ];
  return { entries: all, filename: `${sanitisePackFileName(pack.name, 'sample-pack')}.zip` };
}

export interface PackExportResult {
  outcome: ShareResult;
  filename: string;
  sampleCount: number;
}

export async function exportPackZip(packId: string): Promise<PackExportResult | null> {
  if (isIOS) {
    const summary = (await listSamplePacks()).find((s) => s.id === packId);
    if (summary && summary.totalBytes > IOS_EXPORT_LIMIT) {
      throw new Error(
        `This pack is too large to export on iOS (${Math.round(summary.totalBytes / 1048576)} MB).  Export it from the desktop app or split it into smaller packs.`,
      );
    }
  }
  const pack = await getSamplePack(packId);
  if (!pack) return null;
  const exportedAt = Date.now();
  const { entries, filename } = packZipEntries(pack, exportedAt, getEndpoint('productOrigin'));
  // Written piece by piece to the chosen file: the archive is never whole in memory.
  const { outcome, path } = await saveStreamed(
    filename,
    [{ name: 'Zip Archive', extensions: ['zip'] }],
    (write) => writeZip(entries, write, packZipOptions(exportedAt)),
  );
  if (outcome !== 'cancelled') {
    recordPackEvent('sample_pack_exported', { packId, sampleCount: pack.samples.length });
  }
  // named as the user saved it, not as the dialog offered it
  return {
    outcome,
    filename: path ? fileNameOfPath(path) : filename,
    sampleCount: pack.samples.length,
  };
}
