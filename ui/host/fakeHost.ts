import type { HostBridge, HostEvent, UnlistenFn } from './types';

// Stands in for the native side outside the desktop program (plain browser, tests).
// It answers the commands that have a meaning without a native side and refuses the
// rest exactly as the host refuses an unknown command.

export type FakeCommand = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeHost extends HostBridge {
  handle(name: string, command: FakeCommand): void;
  emit(event: string, payload: unknown): void;
  calls: { name: string; args: Record<string, unknown> }[];
}

// The fake host answers the version the UI was built as, as the real program would.
export const FAKE_HOST_VERSION: string =
  typeof __APP_VERSION__ === 'string' ? __APP_VERSION__ : 'unknown';

export function createFakeHost(): FakeHost {
  const commands = new Map<string, FakeCommand>();
  const listeners = new Map<string, Set<(e: HostEvent) => void>>();
  const calls: { name: string; args: Record<string, unknown> }[] = [];

  const host: FakeHost = {
    calls,
    handle(name, command) {
      commands.set(name, command);
    },
    emit(event, payload) {
      for (const handler of Array.from(listeners.get(event) ?? [])) handler({ event, payload });
    },
    async invoke(name, args = {}) {
      calls.push({ name, args });
      const command = commands.get(name);
      if (!command) throw { kind: 'not-found', message: `Command ${name} not found` };
      return command(args);
    },
    listen(event, handler): UnlistenFn {
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(handler);
      return () => set.delete(handler);
    },
  };

  host.handle('plugin:app|version', () => FAKE_HOST_VERSION);
  host.handle('plugin:app|name', () => 'Tamblewick');
  host.handle('report_startup_phase', () => null);
  host.handle('report_startup_hazards_settled', () => null);
  host.handle('take_recovery_report', () => null);
  // No native side: no panics were recorded.
  host.handle('read_native_panics', () => []);
  host.handle('clear_native_panics', () => null);
  return host;
}
