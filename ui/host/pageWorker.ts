// A module worker started on first use by the module that owns it: tests hand in their own or
// none (the page then does the work itself), and a worker that fails to start, fails later or
// sends what cannot be read is given up for good, so the page takes the work back.
export type WorkerFactory = () => Worker;

export interface PageWorker {
  /** The running worker, started now if need be; null where the page must do the work. */
  get(): Worker | null;
  /** Replaces how the worker is made (pages built without Vite, tests); stops a running one. */
  setFactory(make: WorkerFactory | null): void;
}

export function pageWorker<Reply>(
  make: WorkerFactory,
  name: string,
  handlers: { reply(data: Reply): void; gone(reason: string): void },
): PageWorker {
  let factory: WorkerFactory | null = typeof Worker === 'function' ? make : null;
  let worker: Worker | null = null;
  const drop = (reason: string) => {
    worker?.terminate();
    worker = null;
    factory = null;
    handlers.gone(reason);
  };
  return {
    get() {
      if (worker || !factory) return worker;
      try {
        worker = factory();
      } catch {
        factory = null;
        return null;
      }
      worker.onmessage = (event: MessageEvent<Reply>) => handlers.reply(event.data);
      worker.onerror = (event) => drop(event?.message || `the ${name} failed`);
      worker.onmessageerror = () => drop(`the ${name} could not read a message`);
      return worker;
    },
    setFactory(next) {
      worker?.terminate();
      worker = null;
      factory = next;
    },
  };
}
