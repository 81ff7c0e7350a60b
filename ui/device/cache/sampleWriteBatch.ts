// Stores the sounds of a run of downloads in a few transactions instead of one per sound: the
// sounds are held until a bound of bytes is held or the run has handed over its last one, then
// go into the store together (the store commits its transactions in the order they were made).
// Each sound's promise settles as its own write would have: a transaction that fails is written
// again sound by sound, so one bad sound never costs the others theirs.
import { putSampleRows, type SampleDataRow } from './sampleCache';

interface Waiting {
  row: SampleDataRow;
  resolve: () => void;
  reject: (error: unknown) => void;
}

/** Writes one batch; every row goes in one transaction (tests pass a counting one). */
export type PutRows = (rows: readonly SampleDataRow[]) => Promise<void>;

/**
 * The sound bytes held back before they go into one transaction: few transactions for a run of
 * short sounds, and the ones of a long run start committing while it goes on.
 */
export const SAMPLE_WRITE_HOLD_BYTES = 256 * 1024;

export class SampleWriteBatch {
  private waiting: Waiting[] = [];
  private heldBytes = 0;
  private ended = false;

  constructor(
    private readonly put: PutRows = putSampleRows,
    private readonly holdBytes = SAMPLE_WRITE_HOLD_BYTES,
  ) {}

  /** Stores the row; settles once it is stored (or its write failed). */
  write(row: SampleDataRow): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      this.waiting.push({ row, resolve, reject });
      this.heldBytes += row.data.length;
      if (this.ended || this.heldBytes >= this.holdBytes) this.start();
    });
  }

  /** The run has handed over its last sound: what is held is written now, later ones at once. */
  end(): void {
    this.ended = true;
    this.start();
  }

  private start(): void {
    if (this.waiting.length === 0) return;
    const batch = this.waiting;
    this.waiting = [];
    this.heldBytes = 0;
    void this.commit(batch);
  }

  private async commit(batch: Waiting[]): Promise<void> {
    try {
      await this.put(batch.map((w) => w.row));
      for (const w of batch) w.resolve();
    } catch (error) {
      if (batch.length === 1) batch[0].reject(error);
      else await this.oneByOne(batch);
    }
  }

  private async oneByOne(batch: readonly Waiting[]): Promise<void> {
    for (const w of batch) {
      try {
        await this.put([w.row]);
        w.resolve();
      } catch (error) {
        w.reject(error);
      }
    }
  }
}
