// Which files the editor's pickers offer and its drop targets take.
export const AUDIO_ACCEPT = '.wav,.aiff,.aif,.mp3,audio/wav,audio/aiff,audio/mpeg';

const AUDIO_TYPES = new Set([
  'audio/wav',
  'audio/wave',
  'audio/x-wav',
  'audio/aiff',
  'audio/x-aiff',
  'audio/mp3',
  'audio/mpeg',
]);

export function isAudioFile(file: Pick<File, 'name' | 'type'>): boolean {
  return AUDIO_TYPES.has(file.type) || /\.(wav|aiff|aif|mp3)$/i.test(file.name);
}

/** Whether a drag carries files (list rows and text do not count as a file drop). */
export function dragHasFiles(transfer: DataTransfer | null): boolean {
  return !!transfer && Array.from(transfer.types ?? []).includes('Files');
}

export const SAMPLE_ROW_DRAG_TYPE = 'application/x-sample-index';
