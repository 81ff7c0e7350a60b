// The record of the split running now. The page's storage keeps it, but the web view writes
// that storage to disk only seconds later, so a kill early in a split lost the record (and a
// kill soon after it was removed brought it back): the record is also written to a file of
// its own before the job is asked for, and removed when the job settles. At the next start
// the file decides where there is one to ask; the page's storage only where there is none.
import * as z from 'zod';
import { hostFs, joinPaths, resolveDirectory } from '../host';

export const RUNNING_JOB_KEY = 'tamblewick_stems_running_job';
/** The file beside the program's data that holds the same record. */
export const RUNNING_JOB_FILE = 'stems-running-job.json';

/** What the next start needs of a stopped split; other fields are optional as older records lack them. */
export const runningJobSchema = z.object({
  version: z.literal(1),
  jobId: z.string().optional(),
  sourcePath: z.string(),
  sourceName: z.string().optional(),
  startedAt: z.number().optional(),
});
export type RunningJobRecord = z.infer<typeof runningJobSchema>;

/** The record when it is one this version reads, else null (it is then left where it is). */
export function usableRunningJob(value: unknown): RunningJobRecord | null {
  const parsed = runningJobSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

/** The file's part of the record: writes and removals happen in the order they were asked for. */
export class RunningJobFile {
  private chain: Promise<unknown> = Promise.resolve();
  /** The job whose record this run wrote to the file and has not removed. */
  private written: string | null = null;

  private path = async () => joinPaths(await resolveDirectory('appData'), RUNNING_JOB_FILE);

  private queue<T>(work: () => Promise<T>): Promise<T | null> {
    // Outside the desktop program there is no file: the page's storage alone holds the record.
    const next = this.chain.then(work).catch(() => null);
    this.chain = next;
    return next;
  }

  /** Resolves once the record is in the file (or could not be written). */
  async write(record: RunningJobRecord & { jobId: string }): Promise<void> {
    await this.queue(async () => {
      await hostFs.writeTextFile(await this.path(), JSON.stringify(record));
      this.written = record.jobId;
    });
  }

  /** Removes the record when it is this job's. */
  async clear(jobId: string): Promise<void> {
    await this.queue(async () => {
      if (this.written !== jobId) return;
      this.written = null;
      await hostFs.remove(await this.path());
    });
  }

  /**
   * What an earlier run left in the file: its record (parsed, not yet checked), null when there
   * is none, undefined when there is no file service to ask (a plain browser).
   */
  async peek(): Promise<unknown> {
    let answered = false;
    const found = await this.queue(async () => {
      const path = await this.path();
      const present = await hostFs.exists(path);
      answered = true;
      if (!present) return null;
      try {
        return JSON.parse(await hostFs.readTextFile(path)) as unknown;
      } catch {
        return null; // a record cut short counts as none
      }
    });
    return answered ? found : undefined;
  }

  /** Removes what an earlier run left, once it has been told. */
  async remove(): Promise<void> {
    await this.queue(async () => hostFs.remove(await this.path()));
  }
}
