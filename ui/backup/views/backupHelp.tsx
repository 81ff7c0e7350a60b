// Hover help of the Backup & Restore screen: a title and one sentence per control, and the
// screen's default text that stands while nothing is hovered.
import type { ReactNode } from 'react';
import { HelpHover } from '../../core/widgets/ContextualHelp';

export type HelpEntry = readonly [title: string, text: string];

export const ABOUT_BACKUPS: HelpEntry = [
  'About Backups',
  'A full backup keeps every sample and all 9 projects of your device; a project backup keeps one project with the samples its pads use. Smart Restore compares a backup with your device first and uploads only what is missing, without replacing your sounds unless you ask. Backups are ZIP archives (.pak for a full device, .ppak for a project), and samples already downloaded are cached on this computer so later backups are quicker.',
];

export const BACKUP_HELP = {
  backupType: [
    'Backup Type',
    'Choose what to back up: one project with its samples, all 9 projects as separate files, or the whole device.',
  ],
  backupProject: ['Project to Back Up', 'The project whose pads and samples go into the backup.'],
  alsoExport: [
    'Export a Copy',
    'Also saves the full backup as a .pak file wherever you choose, for safe keeping outside the app.',
  ],
  backupButton: [
    'Back Up',
    'Reads the samples (and projects) from your device and packs them into a backup file.',
  ],
  saveToLibrary: [
    'Save to Library',
    'Copies the project (or all projects) from your device into the Project Library on this computer.',
  ],
  cancelBackup: ['Cancel Backup', 'Stops the backup; nothing is saved from a cancelled run.'],
  restoreType: [
    'Restore Type',
    'Restore one project into a slot you choose, or a whole device from a full backup.',
  ],
  chooseProjectFile: [
    'Choose a Project Backup',
    'Pick a .ppak file. Nothing is written until you have seen what will change and confirmed.',
  ],
  chooseFullFile: [
    'Choose a Full Backup',
    'Pick a .pak file. Nothing is written until you have seen what will change and confirmed.',
  ],
  restoreTarget: [
    'Restore to Project',
    'The project slot on your device that receives the restored project; its current pads are replaced.',
  ],
  replaceSwitch: [
    'Replace Sounds',
    'When on, the backup takes its slots back and the sounds now in them are replaced. When off, backup samples go to free slots.',
  ],
  restoreButton: [
    'Restore',
    'Uploads what the preview lists and writes the projects; nothing else on the device changes unless you switched on replacing.',
  ],
  cancelRestore: [
    'Cancel Restore',
    'Closes the preview without writing anything, or stops a running restore after the current sample.',
  ],
  exportSamples: [
    'Export All Samples',
    'Saves every sample on the device as a WAV file in one ZIP, without project data.',
  ],
  selectBackups: [
    'Select Backups',
    'Turns on tick boxes so you can delete several backups at once. Press Done to leave without deleting.',
  ],
  cancelExport: ['Cancel Export', 'Stops the export; no ZIP is saved.'],
  clearProjectChoice: ['Project to Clear', 'The project whose pad assignments will be removed.'],
  clearProject: [
    'Clear Project',
    'Removes every pad assignment from the chosen project after you type DELETE. The samples stay on the device.',
  ],
  clearSamples: [
    'Clear All Samples',
    'Deletes every sample you can delete from the device after you type DELETE. Projects stay.',
  ],
  clearProjects: [
    'Clear All Projects',
    'Empties the pads of all nine projects after you type DELETE. Samples stay on the device.',
  ],
  factoryReset: [
    'Factory Reset',
    'Deletes all samples and empties all projects after you type DELETE. Factory content does not come back.',
  ],
} as const satisfies Record<string, HelpEntry>;

/** Shows its entry in the help panel while the pointer rests on the wrapped control. */
export function Help({ entry, children }: { entry: HelpEntry; children: ReactNode }) {
  return (
    <HelpHover title={entry[0]} text={entry[1]}>
      {children}
    </HelpHover>
  );
}
