// The dialog of the library action the user opened: one at a time, each answering into the
// library's actions.
import { ConvertProjectModal, type ConversionDevice } from '../conversion/ConvertProjectModal';
import { ShareProjectModal } from '../sharing/ShareProjectModal';
import {
  BulkTagsDialog,
  CreateSetDialog,
  DeleteDialog,
  EditTagsDialog,
  ImportDialog,
  PullDialog,
  RenameDialog,
} from './LibraryDialogs';
import { PushProjectModal, type PushAction } from './PushProjectModal';
import type { LibraryDevice, ProjectLibraryActions } from './useProjectLibraryActions';
import type { ProjectLibraryState } from './useProjectLibrary';

export interface LibraryActionDialogProps {
  list: ProjectLibraryState;
  actions: ProjectLibraryActions;
  device: LibraryDevice | null;
  conversionDevice: ConversionDevice | null;
  onPush: PushAction;
}

export function LibraryActionDialog({
  list,
  actions,
  device,
  conversionDevice,
  onPush,
}: LibraryActionDialogProps) {
  const { dialog, close } = actions;
  return (
    <>
      {dialog?.kind === 'rename' && (
        <RenameDialog
          project={dialog.project}
          onClose={close}
          onRename={(name) => void actions.rename(dialog.project.id, name)}
        />
      )}
      {dialog?.kind === 'tags' && (
        <EditTagsDialog
          project={dialog.project}
          availableTags={list.availableTags}
          onClose={close}
          onSave={(tags) => void actions.saveTags(dialog.project.id, tags)}
        />
      )}
      {dialog?.kind === 'bulkTags' && (
        <BulkTagsDialog
          count={dialog.ids.length}
          availableTags={list.availableTags}
          onClose={close}
          onApply={(tags, add) => void actions.bulkTags(dialog.ids, tags, add)}
        />
      )}
      {dialog?.kind === 'delete' && (
        <DeleteDialog
          projects={dialog.projects}
          onClose={close}
          onDelete={() => void actions.remove(dialog.projects)}
        />
      )}
      {dialog?.kind === 'pull' && device && (
        <PullDialog
          availableTags={list.availableTags}
          onClose={close}
          onPull={(slot, name, tags) => actions.pull(device, slot, name, tags)}
        />
      )}
      {dialog?.kind === 'import' && (
        <ImportDialog
          fileName={dialog.file.name}
          availableTags={list.availableTags}
          onClose={close}
          onImport={(tags) => void actions.runImport(dialog.file, tags)}
        />
      )}
      {dialog?.kind === 'createSet' && (
        <CreateSetDialog
          count={dialog.ids.length}
          onClose={close}
          onCreate={(name) => void actions.createSet(name, dialog.ids)}
        />
      )}
      {dialog?.kind === 'push' && (
        <PushProjectModal
          opened
          onClose={close}
          project={dialog.project}
          onPush={onPush}
          deviceConnected={!!device}
          connectedModel={device?.model ?? null}
        />
      )}
      {dialog?.kind === 'convert' && (
        <ConvertProjectModal
          opened
          onClose={close}
          record={dialog.project}
          device={conversionDevice}
          onConverted={() => void list.reload()}
        />
      )}
      {dialog?.kind === 'share' && (
        <ShareProjectModal opened libraryProjectId={dialog.project.id} onClose={close} />
      )}
    </>
  );
}
