// Which files the editor's pickers offer and its drop targets take: those the audio input reads.
export { AUDIO_ACCEPT, isAudioFile } from '../../audio';

/** Whether a drag carries files (list rows and text do not count as a file drop). */
export function dragHasFiles(transfer: DataTransfer | null): boolean {
  return !!transfer && Array.from(transfer.types ?? []).includes('Files');
}

export const SAMPLE_ROW_DRAG_TYPE = 'application/x-sample-index';
