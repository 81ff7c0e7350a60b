// The scene table: which pattern each group plays in each of the 99 scenes.
import type { ProjectScene } from './projectModel';

export const MIN_SCENES_SIZE = 13;
const FRESH_SCENES_SIZE = 712;
const RECORD = 6;
const SCENE_COUNT = 99;
/** Bytes +4 and +5 of every record in a table the device makes fresh. */
const FRESH_RECORD_TAIL = 4;

const sceneOffset = (index: number) => 1 + RECORD * (index + 1);

export function decodeScenes(bytes: Uint8Array): ProjectScene[] {
  if (bytes.length < MIN_SCENES_SIZE) {
    throw new Error(`Invalid scenes file size: ${bytes.length} bytes (minimum 13)`);
  }
  const scenes: ProjectScene[] = [];
  for (let i = 0; i < SCENE_COUNT; i++) {
    const at = sceneOffset(i);
    if (at + 4 > bytes.length) break;
    scenes.push({
      sceneIndex: i,
      groupA: bytes[at],
      groupB: bytes[at + 1],
      groupC: bytes[at + 2],
      groupD: bytes[at + 3],
    });
  }
  return scenes;
}

function freshTable(): Uint8Array {
  const out = new Uint8Array(FRESH_SCENES_SIZE);
  for (let record = 0; record <= SCENE_COUNT; record++) {
    out[1 + RECORD * record + 4] = FRESH_RECORD_TAIL;
    out[1 + RECORD * record + 5] = FRESH_RECORD_TAIL;
  }
  return out;
}

export function encodeScenes(scenes: readonly ProjectScene[], stored?: Uint8Array): Uint8Array {
  const out = stored ? stored.slice() : freshTable();
  scenes.slice(0, SCENE_COUNT).forEach((scene, i) => {
    const at = sceneOffset(i);
    if (at + 4 > out.length) return;
    out.set([scene.groupA, scene.groupB, scene.groupC, scene.groupD], at);
  });
  return out;
}
