// "Save to Library" on the project tabs of Device Backup: one device project (named in the
// project library's dialog), or every non-empty one, pulled into the project library. Shown
// only while the library offers its dialog.
import { Button } from '@mantine/core';
import { SaveProjectToLibraryDialog, saveProjectDialog } from '../../core';
import type { BackupRestoreController } from './useBackupRestoreController';

export function SaveToLibrary({
  controller: c,
  disabled,
}: {
  controller: BackupRestoreController;
  disabled: boolean;
}) {
  if (!saveProjectDialog.offered()) return null;
  return (
    <>
      <Button
        variant="default"
        disabled={disabled}
        loading={c.isSavingToLibrary}
        onClick={() => {
          if (c.backupMode === 'projects') return void c.handleSaveAllProjectsToLibrary();
          c.setSaveModalOpen(true);
        }}
      >
        Save to Library
      </Button>
      <SaveProjectToLibraryDialog
        opened={c.saveModalOpen}
        onClose={() => c.setSaveModalOpen(false)}
        defaultName={`Project ${c.selectedProject}`}
        saving={c.isSavingToLibrary}
        onSave={(name, tags) => void c.handleSaveProjectToLibrary(name, tags)}
      />
    </>
  );
}
