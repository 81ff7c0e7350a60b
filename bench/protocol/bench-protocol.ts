// Upload and download a 1 MiB sound through the real device client against the
// emulated device with zero latency, and report request rate and client CPU time.
// Run by bench/protocol/run.mjs: node bench/protocol/run.mjs [iterations]
import { performance } from 'node:perf_hooks';
import { EPDeviceConnection, MidiTransport, type MidiAccessLike } from '../../ui/device/index';
import {
  DeviceEmulator,
  FakeMidiAccess,
  plugEmulator,
  SOUNDS_ID,
} from '../../ui/testing/device-emulator/index';
import { labelled } from '../machine.mjs';

const SIZE = 1024 * 1024;
const SLOT = 500;

interface Sample {
  requests: number;
  wallMs: number;
  clientCpuMs: number;
}

async function measure(emulator: DeviceEmulator, run: () => Promise<unknown>): Promise<Sample> {
  const requestsBefore = emulator.requests.length;
  const busyBefore = emulator.busyMs;
  const cpuBefore = process.cpuUsage();
  const start = performance.now();
  await run();
  const wallMs = performance.now() - start;
  const cpu = process.cpuUsage(cpuBefore);
  const deviceMs = emulator.busyMs - busyBefore;
  return {
    requests: emulator.requests.length - requestsBefore,
    wallMs,
    clientCpuMs: (cpu.user + cpu.system) / 1000 - deviceMs,
  };
}

function report(label: string, samples: Sample[]): void {
  const sorted = [...samples].sort((a, b) => a.wallMs - b.wallMs);
  const median = sorted[Math.floor(sorted.length / 2)];
  const requestsPerSecond = median.requests / (median.wallMs / 1000);
  const cpuPerRequestUs = (median.clientCpuMs * 1000) / median.requests;
  console.log(
    labelled(
      `${label.padEnd(9)} ${median.requests} requests  ${median.wallMs.toFixed(1)} ms  ` +
        `${requestsPerSecond.toFixed(0)} requests/s  client CPU ${cpuPerRequestUs.toFixed(1)} µs/request ` +
        `(${(SIZE / (median.wallMs / 1000) / 1024 / 1024).toFixed(1)} MiB/s, median of ${samples.length})`,
    ),
  );
}

/** Runs `iterations` uploads and downloads and prints the medians of each. */
export async function runProtocolBench(iterations: number): Promise<void> {
  const access = new FakeMidiAccess();
  const emulator = new DeviceEmulator({
    model: 'EP-133',
    latencyMs: 0,
    capacityBytes: 256 * 1024 * 1024,
  });
  const device = plugEmulator(access, emulator);
  const transport = new MidiTransport();
  transport.setAccessResolver(() => access as unknown as MidiAccessLike);
  const connection = new EPDeviceConnection(transport);
  await connection.connect({
    id: device.input.id,
    name: device.input.name,
    manufacturer: '',
    input: device.input,
    output: device.output,
  });

  const sound = Uint8Array.from({ length: SIZE }, (_, i) => (i * 31 + (i >> 9)) & 0xff);
  const metadata = {
    name: 'bench',
    channels: 1,
    samplerate: 46875,
    format: 's16',
  };
  const uploads: Sample[] = [];
  const downloads: Sample[] = [];
  for (let i = 0; i < iterations; i++) {
    uploads.push(
      await measure(emulator, () =>
        connection.uploadRawFile(sound, 'bench', SOUNDS_ID, SLOT, undefined, false, {
          ...metadata,
        }),
      ),
    );
    let received: Uint8Array | null = null;
    downloads.push(
      await measure(emulator, async () => (received = (await connection.downloadFile(SLOT)).data)),
    );
    const got = received as Uint8Array | null;
    if (!got || got.length !== SIZE || got.some((b, k) => b !== sound[k]))
      throw new Error('downloaded sound differs from the upload');
  }
  console.log(
    `protocol benchmark: 1 MiB sound, chunk size ${connection.chunkSize}, emulator latency 0`,
  );
  report('upload', uploads);
  report('download', downloads);
  connection.disconnect();
}
