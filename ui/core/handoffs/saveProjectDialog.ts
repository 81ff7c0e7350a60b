// The project library's "Save Project to Library" dialog: the name and tags a project is kept
// under (the caller does the saving). Offered by the project library; taken by backup's
// project tabs and the project viewer, which offer their save only while it is offered.
import { createElement, type ComponentType } from 'react';
import { defineHandoff } from './handoff';

export interface SaveProjectToLibraryModalProps {
  opened: boolean;
  onClose(): void;
  onSave(name: string, tags: string[]): void;
  defaultName: string;
  saving?: boolean;
}

export const saveProjectDialog = defineHandoff<ComponentType<SaveProjectToLibraryModalProps>>(
  'save project to library dialog',
);

/** The offered dialog with these props; nothing while the library offers none. */
export function SaveProjectToLibraryDialog(props: SaveProjectToLibraryModalProps) {
  // The offered component is set once at registration, so it is the same on every render.
  const Dialog = saveProjectDialog.offered();
  return Dialog ? createElement(Dialog, props) : null;
}
