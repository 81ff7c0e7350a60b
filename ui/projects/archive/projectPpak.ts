// The single-project backup (".ppak") that "Export as Backup" and set backups write: the
// project archive as slot 01 and every library sample as a WAV named by its sound id.
import type { LibraryProject } from '../library/libraryTypes';
import { writeStoredZip, type StoredMember } from './storedZip';

/** Folder separators would put the sound in a sub-folder, where re-import no longer finds it. */
function ppakSoundName(name: string | undefined, soundId: number): string {
  const cleaned = (name ?? '').replace(/[/\\]/g, '').trim();
  return cleaned || `Sound ${soundId}`;
}

export function buildProjectPpak(record: Pick<LibraryProject, 'tarData' | 'samples'>): Uint8Array {
  const members: StoredMember[] = [{ name: '/projects/P01.tar', data: record.tarData }];
  const used = new Set<string>();
  for (const sample of record.samples ?? []) {
    const name = `/sounds/${sample.soundId} ${ppakSoundName(sample.name, sample.soundId)}.wav`;
    if (used.has(name)) continue;
    used.add(name);
    members.push({ name, data: sample.wavData });
  }
  return writeStoredZip(members);
}
