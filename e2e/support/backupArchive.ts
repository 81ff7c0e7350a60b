import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';

// A full device backup of an EP-133 as the program writes one (its metadata, its manifest and
// the members given), saved as a .pak file in a folder of its own.

export interface ManifestSound {
  slot: number;
  filename: string;
  name: string;
  size: number;
  metadata: Record<string, unknown> | null;
}

export function writeFullBackup(
  serial: string,
  sounds: ManifestSound[],
  members: Record<string, Uint8Array>,
): string {
  const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));
  const zip = zipSync({
    '/meta.json': json({ device_name: 'EP-133', generated_at: '2026-12-01T10:00:00.000Z' }),
    '/manifest.json': json({
      version: '1.0.0',
      deviceModel: 'EP-133',
      deviceSerial: serial,
      timestamp: '2026-12-01T10:00:00.000Z',
      type: 'full',
      sounds,
      appVersion: '1.6.0',
      totalSampleSize: Object.values(members).reduce((sum, m) => sum + m.length, 0),
    }),
    ...members,
  });
  const path = join(mkdtempSync(join(tmpdir(), 'pak-')), 'EP-133_backup.pak');
  writeFileSync(path, zip);
  return path;
}
