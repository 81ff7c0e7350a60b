// Seeded structural mutations of a real backup's two records (every field's type, presence,
// duplicates, order and nesting), the backup's sound 2 holding one changed byte: every reader of
// backups either refuses the file, names the changed sound (damaged, missing or not checked), or
// takes the device's own bytes; readers that refuse say the same words. A fixed count, so
// `make test` runs the same mutations every time.
import 'fake-indexeddb/auto';
import { zipSync } from 'fflate';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { importProjectArchive, unplayedDamageText } from '../../library';
import { useBrowserLibrary } from '../../library/testing/libraryHarness';
import { recordMutations, type Json } from '../../testing/archives/recordMutations';
import {
  backupMembers,
  CHANGED,
  forLibrary,
  freshLibrary,
  importAnswer,
  isOriginal,
  libraryReaders,
  readerDevice,
  restoreAnswer,
  UNPLAYED,
  withChangedSound,
  type Members,
  type RestoreAnswer,
} from './backupReaderRig';

/**
 * Mutations per run, half of each backup: each goes through the six readers one after another
 * (about 50 ms a mutation on two cores of this machine), so the run stays cheap in `make test`.
 */
const MUTATIONS = 120;
const SEED = 0x80;
/** Every this many mutations whose restore offers the rest, the rest is restored and compared. */
const RESTORE_EVERY = 8;

/**
 * The backup as written today, and one as an older backup wrote it (no list of what was not
 * checked) whose device gave no checksum for sound 2: there the changed sound can only be named
 * as not checked, and every reader that takes it must say so.
 */
const bases: Array<[string, Members]> = [];
beforeAll(async () => {
  const today = withChangedSound(await backupMembers());
  const manifest = JSON.parse(new TextDecoder().decode(today['/manifest.json']));
  delete manifest.unchecked;
  for (const entry of manifest.sounds) if (entry.slot === CHANGED) delete entry.metadata.crc;
  const older = { ...today, '/manifest.json': new TextEncoder().encode(JSON.stringify(manifest)) };
  bases.push(['today', today], ['older', older]);
});
beforeEach(async () => {
  await freshLibrary();
  useBrowserLibrary();
});

const json = (m: Members, member: string) =>
  JSON.parse(new TextDecoder().decode(m[member])) as Json;

/**
 * Whether the restore's answer keeps the changed sound out or names it: refused whole, left out
 * damaged, or, loaded (the backup, or everything else of it), missing, not checked or the
 * device's own.
 */
function restoreKeepsItOut(answer: RestoreAnswer): boolean {
  if (answer.damaged?.some((d) => d.slot === CHANGED)) return true;
  const loaded = answer.damaged ? answer.rest : answer;
  if (!loaded?.checks) return !!answer.refusal && !answer.damaged;
  const pcm = loaded.loaded?.get(CHANGED);
  return (
    !pcm ||
    isOriginal(CHANGED, pcm) ||
    loaded.checks.missingSounds.includes(CHANGED) ||
    loaded.checks.unchecked.sounds.includes(CHANGED)
  );
}

describe('structural mutations of the manifest and meta.json', () => {
  it(`${MUTATIONS} mutations: every reader refuses, names the changed sound, or takes the device's bytes`, async () => {
    const mutations = bases.flatMap(([name, base], b) =>
      recordMutations(
        [
          { member: '/manifest.json', value: json(base, '/manifest.json'), weight: 4 },
          { member: '/meta.json', value: json(base, '/meta.json'), weight: 1 },
        ],
        MUTATIONS / bases.length,
        SEED + b,
      ).map((mutation) => ({ ...mutation, name, base })),
    );
    const rig = await readerDevice();
    const failures: string[] = [];
    const kinds = new Map<string, number>();
    let restored = 0;
    let offers = 0;
    let named = 0;
    for (const [index, mutation] of mutations.entries()) {
      const where = `mutation ${index} of the backup of ${mutation.name}: ${mutation.kind} of ${mutation.member} at ${JSON.stringify(mutation.path)}`;
      const base = mutation.base;
      kinds.set(mutation.kind, (kinds.get(mutation.kind) ?? 0) + 1);
      const bytes = zipSync({
        ...base,
        [mutation.member]: new TextEncoder().encode(mutation.text),
      });
      const restore = await restoreAnswer(bytes, rig);
      if (!restoreKeepsItOut(restore))
        failures.push(`${where}: the restore took the changed sound`);
      if ((restore.rest ?? restore).checks?.unchecked.sounds.includes(CHANGED)) named++;
      const onlyUnplayed = !!restore.damaged && restore.damaged.every((d) => d.slot === UNPLAYED);
      // The ".ppak" and "Load projects" take the same records as the ".pak" under other names:
      // their answers are compared, and what the library took is read back after the ".pak".
      for (const [fileName, tags, readBack] of [
        ['fuzz.pak', undefined, true],
        ['fuzz.ppak', undefined, false],
        ['EP-133_S_2026-01-01_backup.pak', ['EP-133'], false],
      ] as const) {
        await freshLibrary();
        const imported = await importAnswer(bytes, fileName, tags ? [...tags] : undefined);
        const at = `${where}, ${fileName}`;
        if (restore.refusal && !onlyUnplayed) {
          // the same damage in the same words, the library's ending its own
          if (imported.refusal !== forLibrary(restore.refusal))
            failures.push(
              `${at}: "${imported.refusal}" where the restore says "${restore.refusal}"`,
            );
          if (JSON.stringify(imported.damaged) !== JSON.stringify(restore.damaged))
            failures.push(`${at}: names other damaged members than the restore`);
          if (!readBack || !imported.damaged || imported.projectsLeft === 0) continue;
          // the rest, as the user may choose to import it
          await freshLibrary();
          const rest = await importProjectArchive(bytes, fileName, { withoutDamaged: true });
          const readers = await libraryReaders(rest.warnings);
          for (const [reader, ok] of Object.entries(readers))
            if (!ok) failures.push(`${at}, everything else: the ${reader} took the changed sound`);
          continue;
        }
        if (imported.refusal) {
          failures.push(`${at}: refused "${imported.refusal}" where the restore loads it`);
          continue;
        }
        if (
          onlyUnplayed &&
          !imported.result!.warnings.includes(unplayedDamageText(restore.damaged!))
        )
          failures.push(`${at}: does not name the damage of the sound no pad plays`);
        if (!readBack) continue;
        const readers = await libraryReaders(imported.result!.warnings);
        for (const [reader, ok] of Object.entries(readers))
          if (!ok) failures.push(`${at}: the ${reader} took the changed sound`);
      }
      // Now and then the rest is restored onto a device without those sounds: every sound it
      // writes is the device's own, and the changed one is not written.
      if (restore.damaged && restore.damaged.length > 0 && offers++ % RESTORE_EVERY === 0) {
        const fresh = await readerDevice();
        const fs = fresh.emulated.emulator.fs;
        for (const slot of [2, 3, UNPLAYED]) fs.remove(slot);
        await fresh.controller.loadBackupFile(new Blob([bytes as BlobPart]));
        await fresh.controller.restoreEverythingElse();
        const rest = fresh.controller.getState().restorePreview?.checks;
        if (rest) {
          await fresh.controller.executeRestore();
          restored++;
          const last = fresh.controller.getState().progress?.message ?? '';
          for (const slot of [2, 3, UNPLAYED]) {
            const pcm = fs.sound(slot)?.data ?? undefined;
            // bytes no checksum vouches for may come back only as what the last line calls so
            const told =
              rest.unchecked.sounds.includes(slot) && /\. Not checked: [^.]*\bslots? /.test(last);
            if (pcm && !isOriginal(slot, pcm) && !told)
              failures.push(`${where}, everything else restored: slot ${slot} holds other bytes`);
          }
        }
      }
    }
    expect(failures).toEqual([]);
    // the run reached every kind of mutation and the restore of the rest
    expect([...kinds.keys()].sort()).toEqual(['duplicate', 'nesting', 'order', 'presence', 'type']);
    expect(restored).toBeGreaterThan(0);
    // and loads in which the changed sound is named as not checked, not refused
    expect(named).toBeGreaterThan(0);
  });
});
