// One pack mutation at a time: the flag is tested and set before the first await, so a
// second click in the same moment is refused, and it is cleared however the work ends.
import { packLog } from '../../../library';

export interface PackMutationGuard {
  readonly busy: boolean;
  /** Sets the flag, or logs the re-entry and answers false when it is already set. */
  tryStart(label: string): boolean;
  end(): void;
  run<T>(label: string, work: () => Promise<T>): Promise<T | undefined>;
}

export function createPackMutationGuard(onChange: (busy: boolean) => void): PackMutationGuard {
  let busy = false;
  const set = (value: boolean) => {
    busy = value;
    onChange(value);
  };
  const guard: PackMutationGuard = {
    get busy() {
      return busy;
    },
    tryStart(label) {
      if (busy) {
        packLog('warn', `Ignored re-entry on ${label} while another mutation runs`);
        return false;
      }
      set(true);
      return true;
    },
    end: () => set(false),
    async run(label, work) {
      if (!guard.tryStart(label)) return undefined;
      try {
        return await work();
      } finally {
        set(false);
      }
    },
  };
  return guard;
}
