// Stores the sounds of a run of downloads in as few transactions as the sample store lets it:
// one transaction commits at a time, and the sounds handed over while it commits go into the
// next one together. Each sound's promise settles as its own write would have: a transaction
// that fails is written again sound by sound, so one bad sound never costs the others theirs.
import { putSampleRows, type SampleDataRow } from './sampleCache';

interface Waiting {
  row: SampleDataRow;
  resolve: () => void;
  reject: (error: unknown) => void;
}

/** Writes one batch; every row goes in one transaction (tests pass a counting one). */
export type PutRows = (rows: readonly SampleDataRow[]) => Promise<void>;

export class SampleWriteBatch {
  private waiting: Waiting[] = [];
  private committing = false;

  constructor(private readonly put: PutRows = putSampleRows) {}

  /** Stores the row; settles once it is stored (or its write failed). */
  write(row: SampleDataRow): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      this.waiting.push({ row, resolve, reject });
      if (!this.committing) void this.commit();
    });
  }

  private async commit(): Promise<void> {
    this.committing = true;
    while (this.waiting.length > 0) {
      const batch = this.waiting;
      this.waiting = [];
      try {
        await this.put(batch.map((w) => w.row));
        for (const w of batch) w.resolve();
      } catch (error) {
        if (batch.length === 1) batch[0].reject(error);
        else await this.oneByOne(batch);
      }
    }
    this.committing = false;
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
