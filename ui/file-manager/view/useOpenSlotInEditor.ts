// Opens a slot's sound in the sample editor: its WAV (stored bytes when they still match, else
// downloaded) is loaded as a fresh document that remembers the slot it came from.
import { useState } from 'react';
import { useOpenInSampleEditor } from '../../sample-editor';
import type { FileManagerController } from '../loader/FileManagerController';

export function useOpenSlotInEditor(controller: FileManagerController, serial: string | null) {
  const openInEditor = useOpenInSampleEditor();
  const [opening, setOpening] = useState<number | null>(null);

  const handleEdit = async (slot: number) => {
    const row = controller.rowOf(slot);
    if (!row || !serial || opening !== null) return;
    setOpening(slot);
    controller.pauseMetadataLoading();
    controller.setError(null);
    try {
      const { name, wav } = await controller.slotWav(slot);
      const file = new File([wav as BlobPart], `${name}.wav`, { type: 'audio/wav' });
      const opened = await openInEditor(file, { slot, nodeId: row.nodeId, serial });
      if (!opened) controller.setError('Failed to open sample in editor');
    } catch (error) {
      controller.setError(
        (error instanceof Error && error.message) || 'Failed to open sample in editor',
      );
    } finally {
      setOpening(null);
      controller.onUserActionComplete();
    }
  };

  return { handleEdit, opening };
}
