// The tar of a project with no pad assignments, as written into a project folder to clear it.
const BLOCK = 512;
const PAD_SIZE = 29;
const LIVE_SIZE = 48;

function header(name: string, size: number): Uint8Array {
  const h = new Uint8Array(BLOCK);
  const ascii = (text: string, offset: number) => h.set(new TextEncoder().encode(text), offset);
  ascii(name.slice(0, 100), 0);
  ascii('0000644\0', 100);
  ascii(size.toString(8), 124);
  ascii('0', 156);
  let sum = 0;
  for (let i = 0; i < BLOCK; i++) sum += i >= 148 && i < 156 ? 0x20 : h[i];
  const checksum = sum.toString(8);
  ascii(checksum + '\0', 148);
  for (let i = 148 + checksum.length + 1; i < 156; i++) h[i] = 0x20;
  return h;
}

function emptyPad(): Uint8Array {
  const pad = new Uint8Array(PAD_SIZE);
  pad[16] = 54; // volume
  pad[20] = 255; // envelope release
  pad[25] = 60;
  return pad;
}

export function buildEmptyProjectTar(): Uint8Array {
  const members: Array<[string, Uint8Array]> = [['live', new Uint8Array(LIVE_SIZE)]];
  for (const group of ['a', 'b', 'c', 'd'])
    for (let pad = 1; pad <= 12; pad++)
      members.push([`pads/${group}/p${String(pad).padStart(2, '0')}`, emptyPad()]);
  const out = new Uint8Array(members.length * 2 * BLOCK + 2 * BLOCK);
  let offset = 0;
  for (const [name, data] of members) {
    out.set(header(name, data.length), offset);
    out.set(data, offset + BLOCK);
    offset += BLOCK + Math.ceil(data.length / BLOCK) * BLOCK;
  }
  return out;
}

export const EMPTY_PROJECT_PADS = 48;
