// Reads the bytes of the next file of an upload queue while the current one goes to the device,
// so a file's upload starts without waiting for the browser to hand its bytes over.

/** What an upload reads of a file: its bytes, once. */
export interface ReadableFile {
  arrayBuffer(): Promise<ArrayBuffer>;
}

export class FileReadAhead<F extends ReadableFile> {
  private ahead: { file: F; bytes: Promise<ArrayBuffer> } | null = null;

  /** The file's bytes: the read started ahead for it, or a new one. */
  take(file: F): Promise<ArrayBuffer> {
    const ahead = this.ahead;
    this.ahead = null;
    return ahead?.file === file ? ahead.bytes : file.arrayBuffer();
  }

  /** Starts reading the file that comes next; one file is read ahead at a time. */
  prepare(file: F | undefined): void {
    if (!file || this.ahead?.file === file) return;
    const bytes = file.arrayBuffer();
    // a failed read is reported by the upload that takes it, not as an unhandled rejection
    bytes.catch(() => undefined);
    this.ahead = { file, bytes };
  }

  /** Forgets a read that no upload will take (a cancelled or failed queue). */
  drop(): void {
    this.ahead = null;
  }
}
