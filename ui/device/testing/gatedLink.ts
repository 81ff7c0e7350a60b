// Test support: the operations pages use, over one link (an emulated session's connection),
// with their own write gate, as the connection provider builds them.
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { DeviceWriteGate } from '../connection/DeviceWriteGate';
import {
  createDeviceOperations,
  deviceJobRunner,
  type OperationsHost,
} from '../provider/deviceOperations';

export function gatedLink(link: DeviceConnectionLink, gate = new DeviceWriteGate()) {
  const host: OperationsHost = {
    link: () => link,
    noteActivity: () => () => undefined,
    onFailure: () => undefined,
    gate,
  };
  return { gate, ops: createDeviceOperations(host), runDeviceJob: deviceJobRunner(host) };
}

export type GatedLink = ReturnType<typeof gatedLink>;
