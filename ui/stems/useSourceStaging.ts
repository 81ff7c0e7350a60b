// Sources that have no path of their own (a dropped file, the sample editor's sample, a library
// sample) are staged as a copy in the app cache and then become the source. The screen's source
// request counter is shared with the file dialog, so the newest request always wins.
import { stemsBaseName } from './naming';

export interface SourceStagingOptions {
  /** The screen's source request counter; every request takes the next number. */
  requestCounter: { current: number };
  stage(name: string, bytes: Uint8Array): Promise<string>;
  probe(path: string): Promise<number | null>;
  /** The staged copy became the source: its path, display name and duration (if known). */
  onSelected(path: string, name: string, duration: number | null): void;
  /** A copy staged for a request that a newer one overtook; nobody else will remove it. */
  onStaleStagedFile(path: string): void;
  onStagingChange(staging: boolean): void;
  onError(): void;
}

export type StageSource = (name: string, bytes: () => Promise<Uint8Array>) => Promise<void>;

export function useSourceStaging(options: SourceStagingOptions): StageSource {
  const { requestCounter, stage, probe, onSelected, onStaleStagedFile, onStagingChange, onError } =
    options;
  return async (name, bytes) => {
    const mine = ++requestCounter.current;
    onStagingChange(true);
    try {
      const data = await bytes();
      if (mine !== requestCounter.current) return;
      const path = await stage(name, data);
      const duration = await probe(path);
      if (mine !== requestCounter.current) {
        onStaleStagedFile(path);
        return;
      }
      onSelected(path, stemsBaseName(name), duration);
    } catch {
      if (mine === requestCounter.current) onError();
    } finally {
      if (mine === requestCounter.current) onStagingChange(false);
    }
  };
}
