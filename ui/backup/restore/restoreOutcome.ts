// What a restore did and its last line: what was written and skipped, what was lost on the
// way, and what the backup could not bring back, and what it brought back unchecked.
// "Restore complete!" only when nothing is missing.
import { loopPointsLostText } from '../../device';
import { describeDamaged, describeMissingMembers, describeUnchecked } from '../../project-codec';
import { cappedList, describeGaps } from '../../project-codec';
import type { RestoreChecks } from './restoreChecks';
import type { SoundsWritten } from './restoreSounds';
import type { RestoreLeftOut, RestorePlan, RestoreResult } from './restoreTypes';

/**
 * What a restore of this backup leaves out, from its checks before the first write. A sound it
 * writes nothing to (`untouched`: the device holds it already, a factory sound) is not called
 * unchecked: nothing of it was brought back.
 */
export function leftOutOf(checks: RestoreChecks, untouched: Iterable<number> = []): RestoreLeftOut {
  return {
    damaged: checks.damaged,
    missingSounds: checks.missingSounds,
    missingProjects: checks.missingProjects,
    ...(checks.partial ? { partial: checks.partial } : {}),
    unchecked: uncheckedWritten(checks.unchecked, untouched),
  };
}

/** What nothing checked, less the sounds a restore writes nothing to. */
export function uncheckedWritten(
  unchecked: RestoreChecks['unchecked'],
  untouched: Iterable<number>,
): RestoreChecks['unchecked'] {
  const skip = new Set(untouched);
  return { ...unchecked, sounds: unchecked.sounds.filter((slot) => !skip.has(slot)) };
}

/** "the sound for slot 2, whose file in the backup is damaged; project P04, which ..."; or "". */
export function leftOutText(leftOut: RestoreLeftOut): string {
  const parts: string[] = [];
  const damaged = describeDamaged(leftOut.damaged);
  if (damaged)
    parts.push(
      `${damaged}, ${leftOut.damaged.length === 1 ? 'whose file' : 'whose files'} in the backup ${leftOut.damaged.length === 1 ? 'is' : 'are'} damaged`,
    );
  const missing = describeMissingMembers(leftOut);
  if (missing) parts.push(`${missing}, which the backup lacks`);
  const gaps = leftOut.partial ? describeGaps(leftOut.partial) : '';
  if (gaps) parts.push(`${gaps}, which could not be read from the device when the backup was made`);
  return parts.join('; ');
}

const LISTED_RELOCATIONS = 5;

/** " (kick from slot 5 to slot 12, …)": where the sounds that could not go home went. */
export function relocationsText(moves: RestoreResult['relocations']): string {
  if (moves.length === 0) return '';
  const listed = moves
    .slice(0, LISTED_RELOCATIONS)
    .map((m) => `${m.name} from slot ${m.from} to slot ${m.to}`);
  const more = moves.length - listed.length;
  return ` (${listed.join(', ')}${more > 0 ? ` and ${more} more` : ''})`;
}

/**
 * The line a finished restore shows. `loopPointsLost` counts every sound of this backup that lost
 * its loop points, over all the runs it took (a retry skips the sounds an earlier run wrote).
 */
export function restoreOutcomeText(
  result: RestoreResult,
  loopPointsLost = result.loopPointsDropped,
): string {
  const recordedOver = result.settingsLeftSlots ?? [];
  const onTake = result.settingsOnTakeSlots ?? [];
  const notBack = [
    leftOutText(result.leftOut),
    recordedOver.length
      ? `the sound${recordedOver.length === 1 ? '' : 's'} for slot${recordedOver.length === 1 ? '' : 's'} ${cappedList(recordedOver.map(String))}, recorded over on the device during the restore (what was recorded stays; restore again to put the backup's sound in a free slot)`
      : '',
    onTake.length
      ? `the sound${onTake.length === 1 ? '' : 's'} for slot${onTake.length === 1 ? '' : 's'} ${onTake.join(', ')}, recorded over on the device just as ${onTake.length === 1 ? 'its' : 'their'} settings were written (the take now carries the backup's settings; restore again to put the backup's sound in a free slot)`
      : '',
  ]
    .filter(Boolean)
    .join('; ');
  const unchecked = result.leftOut.unchecked ? describeUnchecked(result.leftOut.unchecked) : '';
  const heading = result.projectsFailed
    ? 'Restore incomplete!'
    : notBack
      ? 'Partial restore!'
      : 'Restore complete!';
  const lost = loopPointsLost;
  return (
    `${heading} Uploaded ${result.samplesUploaded} samples` +
    (result.projectsRestored ? `, ${result.projectsRestored} projects` : '') +
    `, skipped ${result.samplesSkipped}` +
    (result.samplesRelocated
      ? `, ${result.samplesRelocated} placed in free slots${relocationsText(result.relocations)}`
      : '') +
    (result.settingsRestored ? `, settings restored for ${result.settingsRestored}` : '') +
    (lost ? `. ${loopPointsLostText(lost)}` : '') +
    (notBack ? `. Not brought back: ${notBack}` : '') +
    (unchecked
      ? `. Not checked: ${unchecked}, for which the backup holds no checksum recorded on the device`
      : '')
  );
}

/** What a restore that ran to its end did, counted from its plan and what its writes met. */
export function restoreResultOf(
  plan: RestorePlan,
  sounds: SoundsWritten,
  projects: { restored: number; failed: string[]; references: number },
  checks: RestoreChecks,
): RestoreResult {
  const count = (kind: string) => plan.placements.filter((p) => p.kind === kind).length;
  const { settingsLeftSlots, settingsOnTakeSlots } = sounds;
  return {
    samplesUploaded: count('upload') + count('relocate') + count('overwrite'),
    samplesSkipped: count('skip'),
    samplesRemapped: count('reuse'),
    samplesRelocated: count('relocate') + sounds.movedAside,
    relocations: sounds.records
      .filter((r) => r.slot !== r.id)
      .map((r) => ({ name: r.name, from: r.id, to: r.slot })),
    samplesOverwritten: count('overwrite'),
    referencesRewritten: projects.references,
    projectsRestored: projects.restored,
    projectsFailed: projects.failed.length,
    failedProjects: projects.failed,
    settingsRestored: count('settings') - settingsLeftSlots.length - settingsOnTakeSlots.length,
    ...(settingsLeftSlots.length ? { settingsLeftSlots } : {}),
    ...(settingsOnTakeSlots.length ? { settingsOnTakeSlots } : {}),
    loopPointsDropped: sounds.loopsLost.length,
    loopPointsDroppedSlots: sounds.loopsLost,
    leftOut: leftOutOf(
      checks,
      plan.placements.filter((p) => p.kind === 'skip').map((p) => p.backupSlot),
    ),
    bytesUploaded: sounds.bytesUploaded,
    bytesSaved: plan.bytesSaved,
  };
}
