// A simulated EP-40 with a factory-like sound list, for guided tours without hardware.
// Loaded on demand, so the data stays out of the start-up bundle.
import { getFactorySoundsByCategory, type FactoryCategory } from '../cache/factorySounds';
import type { ConnectedDevice, StorageInfo } from '../connection/ConnectedDevice';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import { MIB } from '../models/storageFigures';
import type { DeviceFileEntry } from '../protocol/parsers';

export const DEFAULT_SOUNDS_FOLDER_NODE_ID = 872;

export interface DemoFileEntry extends DeviceFileEntry {
  slot: number;
  sampleName: string;
  metadata: SampleMetadata;
}

const noPort = {
  id: 'mock-ep40-demo',
  name: 'EP-40 Riddim',
  manufacturer: 'Teenage Engineering',
  state: 'connected' as const,
  connection: 'closed' as const,
  open: async () => undefined,
};

export const MOCK_EP40_DEVICE: ConnectedDevice = {
  id: 'mock-ep40-demo',
  name: 'EP-40 Riddim',
  product: 'EP-40 Riddim',
  manufacturer: 'Teenage Engineering',
  serial: 'EP40DEMO',
  os_version: '1.0.5',
  sw_version: '1.0.5',
  bl_version: '1000.0.0',
  sku: 'TE032AS006',
  mode: 'normal',
  input: { ...noPort, addEventListener() {}, removeEventListener() {} },
  output: { ...noPort, send() {} },
};

export const MOCK_STORAGE: StorageInfo = {
  maxCapacity: 128 * MIB,
  usedSpace: 83 * MIB,
  freeSpace: 45 * MIB,
};

export function generateMockRootListing(): DeviceFileEntry[] {
  return [
    { nodeId: DEFAULT_SOUNDS_FOLDER_NODE_ID, flags: 0, size: 0, name: 'sounds', isDirectory: true },
  ];
}

const DEMO_COUNTS: ReadonlyArray<[FactoryCategory, number]> = [
  ['kicks', 8],
  ['snares', 7],
  ['hihats', 6],
  ['percussion', 8],
  ['bass', 5],
  ['melodic', 5],
  ['chords', 3],
  ['loops', 6],
];

function shape(id: number) {
  if (id >= 800) return { base: 220_000, spread: 260_000, s: 2.5, w: 4, playmode: 'loop' };
  if (id >= 500 && id <= 699)
    return { base: 120_000, spread: 160_000, s: 0.9, w: 1.2, playmode: 'key' };
  return { base: 40_000, spread: 70_000, s: 0.18, w: 0.45, playmode: 'oneshot' };
}

export function generateMockFileTree(): DemoFileEntry[] {
  const entries: DemoFileEntry[] = [];
  for (const [category, count] of DEMO_COUNTS) {
    for (const sound of getFactorySoundsByCategory(category).slice(0, count)) {
      const { base, spread, s, w, playmode } = shape(sound.id);
      const duration = Math.round(Math.min(20, s + ((sound.id % 17) / 17) * w) * 1000) / 1000;
      entries.push({
        nodeId: 100_000 + sound.id,
        flags: 0,
        name: `${String(sound.id).padStart(3, '0')}.pcm`,
        isDirectory: false,
        slot: sound.id,
        sampleName: sound.name,
        size: base + ((sound.id * 7919) % spread),
        metadata: {
          name: sound.name,
          samplerate: 46_875,
          channels: 1,
          format: 's16',
          'sample.mode': 'single',
          'sound.playmode': playmode,
          duration,
        },
      });
    }
  }
  return entries;
}

export const MOCK_SAMPLE_COUNT = 48;

export interface DemoDataSet {
  device: ConnectedDevice;
  storage: StorageInfo;
  root: DeviceFileEntry[];
  sounds: DemoFileEntry[];
}

export function loadDemoDataSet(): DemoDataSet {
  return {
    device: MOCK_EP40_DEVICE,
    storage: MOCK_STORAGE,
    root: generateMockRootListing(),
    sounds: generateMockFileTree(),
  };
}
