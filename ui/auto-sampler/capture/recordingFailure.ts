// A note's recording that failed, with the part that failed, so the panel decides what to
// tell the user by that part and never by the failure's words.

/** The input stream, the MIDI output (gone, or refusing a note) or the recorder. */
export type RecordingPart = 'audio-stream' | 'midi-output-gone' | 'midi' | 'recorder';

export class RecordingFailure extends Error {
  constructor(
    readonly part: RecordingPart,
    message: string,
  ) {
    super(message);
  }
}
