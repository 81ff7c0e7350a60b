// A minimal POSIX ustar writer: the devices hand out a project as one tar archive.
import { concatBytes } from './wire';

export interface TarEntry {
  name: string;
  /** Directories have no data. */
  data?: Uint8Array;
}

function octal(value: number, width: number): string {
  return value.toString(8).padStart(width - 1, '0') + '\0';
}

function writeText(block: Uint8Array, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) block[offset + i] = text.charCodeAt(i) & 0xff;
}

function header(entry: TarEntry): Uint8Array {
  const block = new Uint8Array(512);
  const isDir = entry.data === undefined;
  writeText(block, 0, isDir && !entry.name.endsWith('/') ? `${entry.name}/` : entry.name);
  writeText(block, 100, octal(isDir ? 0o755 : 0o644, 8));
  writeText(block, 108, octal(0, 8));
  writeText(block, 116, octal(0, 8));
  writeText(block, 124, octal(entry.data?.length ?? 0, 12));
  writeText(block, 136, octal(0, 12));
  writeText(block, 148, '        ');
  block[156] = isDir ? 0x35 : 0x30;
  writeText(block, 257, 'ustar\0');
  writeText(block, 263, '00');
  let sum = 0;
  for (const b of block) sum += b;
  writeText(block, 148, sum.toString(8).padStart(6, '0') + '\0 ');
  return block;
}

export function writeTar(entries: TarEntry[]): Uint8Array {
  const blocks: Uint8Array[] = [];
  for (const entry of entries) {
    blocks.push(header(entry));
    if (entry.data && entry.data.length > 0) {
      const padded = new Uint8Array(Math.ceil(entry.data.length / 512) * 512);
      padded.set(entry.data);
      blocks.push(padded);
    }
  }
  blocks.push(new Uint8Array(1024));
  return concatBytes(blocks);
}
