// A backup refused whole, in the words of the tool that read it: the restore says what that
// means for the device, the library import that nothing was added to the library. The refusal
// is made once where the fault is found, with both wordings; a reader asks for its own
// (`refusalTextFor`) instead of rewriting the other's sentences.
import { errorText, KindedError, RecordDamageError, type RecordFault } from '../../core';

export type BackupReader = 'restore' | 'library';

export type ReaderWording = (reader: BackupReader) => string;

/** What a refused backup means for `reader`; `restoreWords` is the restore's sentence. */
export function nothingDone(reader: BackupReader, restoreWords: string): string {
  return reader === 'restore' ? restoreWords : 'Nothing was added to the library.';
}

/** A refusal of the backup reader; its message is the restore's wording. */
export class BackupRefusal extends KindedError {
  constructor(private readonly wording: ReaderWording) {
    super('malformed', wording('restore'));
  }

  textFor(reader: BackupReader): string {
    return this.wording(reader);
  }
}

/** A record of the backup that does not fit its schema, worded for each reader. */
export class BackupRecordDamage extends RecordDamageError {
  constructor(
    record: string,
    faults: readonly RecordFault[],
    private readonly wording: ReaderWording,
  ) {
    super(record, faults, wording('restore'));
  }

  textFor(reader: BackupReader): string {
    return this.wording(reader);
  }
}

/** The text of whatever the backup reader threw, in `reader`'s words where it has them. */
export function refusalTextFor(error: unknown, reader: BackupReader): string {
  if (error instanceof BackupRefusal || error instanceof BackupRecordDamage)
    return error.textFor(reader);
  return errorText(error);
}
