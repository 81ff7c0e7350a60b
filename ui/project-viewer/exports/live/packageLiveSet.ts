// The Live Set packed as a Live Project folder in a ZIP: the gzip-compressed document,
// the project info, the sidecar and the samples, over a chosen range of scenes.
import { shareFile, zipBytes } from '../../../core';
import { TICKS_PER_BAR } from '../../../project-codec';
import { SAVE_CANCELLED } from '../stems/stemsZip';
import { sanitizeAlsName } from './alsNames';
import { encodeSampleWav } from './alsSamples';
import { type AbletonExportInput, type LiveSetBundle, buildLiveSet } from './liveSet';

export const NO_GZIP =
  'CompressionStream is unavailable in this environment. Ableton export needs gzip.';
const PROJECT_INFO = 'Ableton Project Info/';
const PROJECT_INFO_TEXT = '# Created by Tamblewick Ableton export prototype.\n';

export async function gzipText(text: string): Promise<Uint8Array> {
  if (typeof CompressionStream === 'undefined') throw new Error(NO_GZIP);
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

type PackageInput = Omit<AbletonExportInput, 'resolveWav'>;

/** Scenes [first, last] (1-based) moved to the start, their events with them. */
export function keepSceneRange(input: PackageInput, range: [number, number]): PackageInput {
  const count = input.barsPerScene.length;
  const y = Math.max(0, range[0] - 1);
  const z = Math.max(y, Math.min(count - 1, range[1] - 1));
  const offset = input.barsPerScene
    .slice(0, y)
    .reduce((sum, bars) => sum + bars * TICKS_PER_BAR, 0);
  const events = Object.fromEntries(
    Object.entries(input.noteEventsByGroup).map(([group, list]) => [
      group,
      (list ?? [])
        .filter((e) => e.sceneIndex >= y && e.sceneIndex <= z)
        .map((e) => ({
          ...e,
          sceneIndex: e.sceneIndex - y,
          tick: Math.max(0, e.tick - offset),
          clipEndTick: Math.max(0, e.clipEndTick - offset),
        })),
    ]),
  );
  return { ...input, barsPerScene: input.barsPerScene.slice(y, z + 1), noteEventsByGroup: events };
}

/** The ZIP: every folder gets its own entry before the first file inside it. */
export function liveProjectZip(
  folder: string,
  alsGzip: Uint8Array,
  bundle: LiveSetBundle,
): Uint8Array {
  const entries = new Map<string, Uint8Array>();
  const addFile = (path: string, bytes: Uint8Array) => {
    const parts = path.split('/');
    for (let depth = 1; depth < parts.length; depth++) {
      const dir = `${parts.slice(0, depth).join('/')}/`;
      if (!entries.has(dir)) entries.set(dir, new Uint8Array(0));
    }
    entries.set(path, bytes);
  };
  addFile(`${folder}/${folder}.als`, alsGzip);
  addFile(
    `${folder}/${PROJECT_INFO}AbletonProjectInfo.cfg`,
    new TextEncoder().encode(PROJECT_INFO_TEXT),
  );
  addFile(`${folder}/${PROJECT_INFO}tamblewick.json`, bundle.sidecarBytes);
  for (const [path, bytes] of bundle.samples) addFile(`${folder}/${path}`, bytes);
  if (!entries.has(`${folder}/`)) throw new Error('Failed to create root folder in ZIP');
  return zipBytes(
    [...entries].map(([name, data]) => ({ name, data })),
    { level: 6 },
  );
}

export async function packageAbletonProject(
  input: PackageInput,
  options: {
    getAudioBuffer: (soundId: number) => AudioBuffer | null | undefined;
    sceneRange?: [number, number];
  },
): Promise<{ zip: Uint8Array; bundle: LiveSetBundle; folderName: string }> {
  const kept = options.sceneRange ? keepSceneRange(input, options.sceneRange) : input;
  const bundle = buildLiveSet({
    ...kept,
    resolveWav: (soundId) => {
      const buffer = options.getAudioBuffer(soundId);
      return buffer ? encodeSampleWav(buffer) : null;
    },
  });
  const alsGzip = await gzipText(bundle.alsXml);
  const folderName = sanitizeAlsName(input.projectName);
  return { zip: liveProjectZip(folderName, alsGzip, bundle), bundle, folderName };
}

export async function saveAbletonZip(zip: Uint8Array, folderName: string): Promise<void> {
  const result = await shareFile(zip, `${folderName}_Ableton.zip`, [
    { name: 'ZIP Archives', extensions: ['zip'] },
  ]);
  if (result === 'cancelled') throw new Error(SAVE_CANCELLED);
}
