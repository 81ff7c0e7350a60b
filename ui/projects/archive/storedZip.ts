// ZIP archives written without compression, members in the order given: project backups and
// share bundles hold WAVs and tars that do not shrink, and readers rely on the member order.
import { zipSync, type Zippable } from 'fflate';

export interface StoredMember {
  name: string;
  data: Uint8Array;
}

export function writeStoredZip(members: readonly StoredMember[]): Uint8Array {
  const files: Zippable = {};
  const mtime = new Date();
  for (const member of members) {
    if (member.name in files) throw new Error(`Duplicate archive member: ${member.name}`);
    files[member.name] = [member.data, { level: 0, mtime }];
  }
  return zipSync(files, { level: 0 });
}

/** ASCII letters, digits, "_", "-" and space survive; runs of white space become one space. */
export function sanitizeFileStem(text: string): string {
  return text
    .replace(/[^A-Za-z0-9_\- ]/g, '_')
    .replace(/\s+/g, ' ')
    .trim();
}
