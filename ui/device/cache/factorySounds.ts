// Names of the devices' factory sound ids. The ids fill nine ranges, one per category.
// Only the first and last sound of each range are named here; every other id carries a
// plainly generic name ("kicks 002") until the full factory list is added.

export type FactoryCategory =
  'kicks' | 'snares' | 'hihats' | 'percussion' | 'bass' | 'melodic' | 'chords' | 'vox-fx' | 'loops';

export interface FactorySound {
  id: number;
  name: string;
  filename: string;
  category: FactoryCategory;
}

interface FactoryRange {
  category: FactoryCategory;
  first: number;
  last: number;
  firstName: string;
  lastName: string;
}

const FACTORY_RANGES: readonly FactoryRange[] = [
  { category: 'kicks', first: 1, last: 55, firstName: 'ark kick', lastName: 'ep 40 kick' },
  { category: 'snares', first: 100, last: 164, firstName: 'shanty sn', lastName: 'ep 40 snare b' },
  { category: 'hihats', first: 200, last: 244, firstName: 'root hh a', lastName: 'ep 40 oh' },
  {
    category: 'percussion',
    first: 300,
    last: 375,
    firstName: 'thik tom a',
    lastName: 'ep 40 clave',
  },
  { category: 'bass', first: 400, last: 417, firstName: 'alban bass', lastName: 'synbaz' },
  { category: 'melodic', first: 500, last: 528, firstName: 'clavinet', lastName: 'voxpluk' },
  {
    category: 'chords',
    first: 600,
    last: 628,
    firstName: 'beethree amin a',
    lastName: 'tekdub cmin',
  },
  { category: 'vox-fx', first: 700, last: 754, firstName: 'rewind', lastName: 'linton' },
  {
    category: 'loops',
    first: 800,
    last: 898,
    firstName: 'baby g drms a 71',
    lastName: 'rigo mel d 94',
  },
];

const pad3 = (id: number) => String(id).padStart(3, '0');

function soundName(range: FactoryRange, id: number): string {
  if (id === range.first) return range.firstName;
  if (id === range.last) return range.lastName;
  return `${range.category} ${pad3(id)}`;
}

/** [sound id, file name] pairs: the three-digit id, a space, the sound's name and ".wav". */
export const FACTORY_SOUND_NAMES: ReadonlyArray<readonly [number, string]> = FACTORY_RANGES.flatMap(
  (range) => {
    const rows: Array<readonly [number, string]> = [];
    for (let id = range.first; id <= range.last; id++)
      rows.push([id, `${pad3(id)} ${soundName(range, id)}.wav`]);
    return rows;
  },
);

const BY_ID: ReadonlyMap<number, FactorySound> = new Map(
  FACTORY_SOUND_NAMES.map(([id, filename]) => [
    id,
    {
      id,
      filename,
      name: filename.replace(/^\d{3} /, '').replace(/\.wav$/, ''),
      category: factorySoundCategory(id),
    },
  ]),
);

export function factorySoundCategory(id: number): FactoryCategory {
  return FACTORY_RANGES.find((r) => id >= r.first && id <= r.last)?.category ?? 'percussion';
}

export function getFactorySound(id: number): FactorySound | null {
  return BY_ID.get(id) ?? null;
}

export function getFactorySoundName(id: number): string {
  return BY_ID.get(id)?.name ?? `Unknown Sound ${id}`;
}

export function getFactorySoundsByCategory(category: FactoryCategory): FactorySound[] {
  return [...BY_ID.values()].filter((s) => s.category === category);
}

export function getFactorySoundCount(): number {
  return BY_ID.size;
}

export function isFactorySound(id: number): boolean {
  return BY_ID.has(id);
}

export function getSoundDisplayName(id: number): string {
  const sound = BY_ID.get(id);
  if (sound) return sound.name;
  return id >= 1000 ? `Synth ${id}` : `Sound ${id}`;
}
