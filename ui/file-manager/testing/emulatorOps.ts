// Test support: the file manager's device operations over an emulated device session, as the
// connection provider builds them (every write through the device service, on a gate of its own).
import { gatedLink } from '../../device/testing/gatedLink';
import type { EmulatorSession } from '../../device/testing/emulatorSession';
import type { DeviceOps } from '../loader/FileManagerController';

export function opsOf(session: EmulatorSession): DeviceOps {
  return gatedLink(session.connection).ops;
}
