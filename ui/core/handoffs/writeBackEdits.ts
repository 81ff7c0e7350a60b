// Which device keys the batch processor's edit fields change, and the edits a write-back
// carries over the slot's own settings: part of the batch handed to the file manager's intake.

/** The device keys each of the batch processor's edit fields changes. */
export const SLOT_SETTING_EDIT_KEYS: Readonly<Record<string, readonly string[]>> = {
  sampleMode: ['sound.playmode'],
  legato: ['sound.playmode'],
  rootNote: ['sound.rootnote'],
  envelopeAttack: ['envelope.attack'],
  envelopeRelease: ['envelope.release'],
  bpmSync: ['time.mode', 'sound.bpm'],
  targetBpm: ['time.mode', 'sound.bpm'],
};

/** The device keys the user's edits changed, with the processed sound's values for them. */
export function buildSlotSettingEdits(
  metadata: Readonly<Record<string, unknown>> | null | undefined,
  editedKeys: Iterable<string>,
): Record<string, unknown> {
  const edits: Record<string, unknown> = {};
  for (const edited of editedKeys) {
    for (const key of SLOT_SETTING_EDIT_KEYS[edited] ?? []) {
      if (key === 'time.mode') edits[key] = metadata?.['time.mode'] === 'bpm' ? 'bpm' : 'off';
      else if (metadata && metadata[key] !== undefined) edits[key] = metadata[key];
    }
  }
  return edits;
}
