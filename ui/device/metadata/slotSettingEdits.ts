// The sound settings of a device slot that travel with it through the batch processor, and
// which of them the user's edits there changed.
import type { SampleMetadata } from './sampleMetadata';

export type SlotSettings = Pick<
  SampleMetadata,
  | 'sound.rootnote'
  | 'sound.playmode'
  | 'envelope.attack'
  | 'envelope.release'
  | 'time.mode'
  | 'sound.bpm'
>;

/** The device keys each of the batch processor's edit fields changes. */
export const SLOT_SETTING_EDIT_KEYS: Readonly<Record<string, readonly (keyof SlotSettings)[]>> = {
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
  metadata: SampleMetadata | null | undefined,
  editedKeys: Iterable<string>,
): SlotSettings {
  const edits: Record<string, unknown> = {};
  for (const edited of editedKeys) {
    for (const key of SLOT_SETTING_EDIT_KEYS[edited] ?? []) {
      if (key === 'time.mode') edits[key] = metadata?.['time.mode'] === 'bpm' ? 'bpm' : 'off';
      else if (metadata && metadata[key] !== undefined) edits[key] = metadata[key];
    }
  }
  return edits as SlotSettings;
}
