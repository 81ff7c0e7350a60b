// Hooks "before request #i" of a stretch of work on the emulated device: a test arms one as a
// job starts, and the device calls it just before it acts on that request, so something can
// happen on the device itself (a take recorded) at any point inside a write.
import type { DeviceEmulator } from './DeviceEmulator';
import type { DecodedRequest } from './faults';

export interface RequestHook {
  /** The request the hook ran before; null while it has not run. */
  readonly ranBefore: DecodedRequest | null;
  /** How many requests the device received since the hook was armed, until it ran or was disarmed. */
  readonly counted: number;
  /** Stops counting; a hook that has not run never will. */
  disarm(): void;
}

interface Armed {
  index: number;
  act: (request: DecodedRequest) => void;
  counted: number;
  ranBefore: DecodedRequest | null;
  active: boolean;
}

const armedOn = new WeakMap<DeviceEmulator, Armed[]>();

function listen(emulator: DeviceEmulator): Armed[] {
  let armed = armedOn.get(emulator);
  if (armed) return armed;
  const list: Armed[] = [];
  armed = list;
  armedOn.set(emulator, list);
  emulator.onRequest = (request) => {
    for (const hook of [...list]) {
      if (!hook.active) continue;
      if (hook.counted++ !== hook.index) continue;
      hook.ranBefore = request;
      hook.active = false;
      hook.act(request);
    }
    for (let i = list.length - 1; i >= 0; i--) if (!list[i].active) list.splice(i, 1);
  };
  return armed;
}

/**
 * Runs `act` just before the device acts on request number `index` (0: the next request) of
 * those it receives from now on. The device then handles the request with whatever `act` changed.
 */
export function beforeRequest(
  emulator: DeviceEmulator,
  index: number,
  act: (request: DecodedRequest) => void,
): RequestHook {
  const hook: Armed = { index, act, counted: 0, ranBefore: null, active: true };
  listen(emulator).push(hook);
  return {
    get ranBefore() {
      return hook.ranBefore;
    },
    get counted() {
      return hook.counted;
    },
    disarm() {
      hook.active = false;
    },
  };
}
