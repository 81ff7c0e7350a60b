// The words the sets screen builds from counts and models.
import type { DeviceModelId } from '../../device';
import { recordModel } from '../view/libraryListing';
import type { LibraryProjectMetadata } from '../../library';

const s = (count: number) => (count === 1 ? '' : 's');

/** "A", "A and B", "A, B and C". */
export function modelList(models: readonly string[]): string {
  if (models.length <= 1) return models[0] ?? '';
  return `${models.slice(0, -1).join(', ')} and ${models[models.length - 1]}`;
}

/** The distinct models of a set's members that are still in the library, in member order. */
export function setModels(
  projectIds: readonly string[],
  projects: ReadonlyMap<string, LibraryProjectMetadata>,
): DeviceModelId[] {
  const models: DeviceModelId[] = [];
  for (const id of projectIds) {
    const record = projects.get(id);
    const model = record ? recordModel(record) : null;
    if (model && !models.includes(model)) models.push(model);
  }
  return models;
}

/** Models in the set that are not the connected one; empty when the set may load. */
export function foreignModels(models: readonly DeviceModelId[], connected: DeviceModelId | null) {
  return connected ? models.filter((m) => m !== connected) : [];
}

export function missingNote(missing: number): string {
  if (missing === 0) return '';
  return ` ${missing} missing ${missing === 1 ? 'project was' : 'projects were'} skipped.`;
}

export function loadedText(pushed: number, lastSlot: string | null, missing: number): string {
  const range = lastSlot ? `P01–${lastSlot}` : 'no slots';
  return `Loaded ${pushed} project${s(pushed)} to ${range}.${missingNote(missing)}`;
}

/** What the projects of a loaded set whose pads do not all play their own sounds say. */
export function loadWarningsText(
  warnings: ReadonlyArray<{ slot: string; projectName: string; message: string }>,
): string {
  return warnings.map((w) => `${w.slot} "${w.projectName}": ${w.message}`).join(' ');
}

export function backedUpText(count: number, missing: number): string {
  return `Backed up ${count} project${s(count)}.${missingNote(missing)}`;
}

/** "P1, P4" for the slots that could not be read. */
export function failedSlotsText(
  failed: readonly string[],
  verb: 'read' | 'save',
  tail: string,
): string {
  const slots = failed.map((slot) => `P${slot.replace(/^P/i, '')}`).join(', ');
  return `Could not ${verb} ${failed.length} of the device's projects (slots ${slots}).  ${tail}`;
}

/** What to do after a set load replaced some projects and then stopped. */
export function partialLoadAdvice(
  protection: 'backup' | 'snapshot' | 'skip',
  snapshotSet: string | null,
): string {
  if (protection === 'snapshot' && snapshotSet)
    return `The set "${snapshotSet}" in your library holds the projects your device had before this load: load it to put them back, or load this set again once the cause is fixed.`;
  if (protection === 'backup')
    return 'The full device backup made before this load is in your library: restore it in Backup and Restore to put the old projects back, or load this set again once the cause is fixed.';
  return 'No copy of the replaced projects was made: load this set again once the cause is fixed.';
}

/** The current UTC date as YYYY-MM-DD, for names like "Device capture 2026-12-17". */
export const utcDate = (now = new Date()) => now.toISOString().slice(0, 10);

export { s as pluralS };

/** The notice after a set was made: how many projects it holds, or how to fill an empty one. */
export function setCreatedText(name: string, count: number): string {
  if (count === 0) return `"${name}" was created. Add projects to it from the Project Library.`;
  return `"${name}" was created with ${count} project${s(count)}.`;
}
