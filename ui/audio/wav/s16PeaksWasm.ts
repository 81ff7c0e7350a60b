// A WebAssembly function that takes, for each block of 16-bit samples, the lane-wise lowest and
// highest of its vectors (eight samples an instruction, starting from 0): the scan of a
// 3-minute stereo song takes a few ms where a loop of compares in script takes 30-50 ms.
// The module is written out here byte by byte (about 190 bytes), so the build needs no tool.

/** One instance: its memory and the scan, with the input at 0 and the output after it. */
export interface PeakScan {
  memory: WebAssembly.Memory;
  /** Byte offset of the output: per block 8 lowest then 8 highest 16-bit values. */
  outputAt: number;
  /** `(input, blocks, vectorsPerBlock, output)`: every block at least one vector long. */
  peaks(input: number, blocks: number, vectors: number, output: number): void;
}

/** The module's memory, in 64 KiB pages: the input in the first, the output in the second. */
const PAGE = 65_536;
const OUTPUT_AT = PAGE;

const leb = (n: number) => {
  const out: number[] = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return out;
};
const section = (id: number, body: number[]) => [id, ...leb(body.length), ...body];
const name = (s: string) => [s.length, ...Array.from(s, (c) => c.charCodeAt(0))];
const zeroVector = [0xfd, 0x0c, ...Array<number>(16).fill(0)]; // v128.const 0
const load = [0xfd, 0x00, 0x04, 0x00]; // v128.load align=16
const store = (offset: number) => [0xfd, 0x0b, 0x04, offset]; // v128.store align=16

// (func (param $in i32) (param $blocks i32) (param $vectors i32) (param $out i32)
//   (local $left i32) (local $low v128) (local $high v128) ...)
const body = [
  ...[0x02, 0x01, 0x7f, 0x02, 0x7b], // locals: one i32 ($left = 4), two v128 ($low = 5, $high = 6)
  ...[0x02, 0x40], // block
  ...[0x20, 0x01, 0x45, 0x0d, 0x00], //   no blocks: done
  ...[0x03, 0x40], //   loop over blocks
  ...[...zeroVector, 0x21, 0x05], //     $low = 0
  ...[...zeroVector, 0x21, 0x06], //     $high = 0
  ...[0x20, 0x02, 0x21, 0x04], //     $left = $vectors
  ...[0x03, 0x40], //     loop over the block's vectors
  ...[0x20, 0x05, 0x20, 0x00, ...load, 0xfd, 0x96, 0x01, 0x21, 0x05], // $low = i16x8.min_s
  ...[0x20, 0x06, 0x20, 0x00, ...load, 0xfd, 0x98, 0x01, 0x21, 0x06], // $high = i16x8.max_s
  ...[0x20, 0x00, 0x41, 0x10, 0x6a, 0x21, 0x00], //       $in += 16
  ...[0x20, 0x04, 0x41, 0x01, 0x6b, 0x22, 0x04, 0x0d, 0x00], // while (--$left)
  0x0b,
  ...[0x20, 0x03, 0x20, 0x05, ...store(0)], //     the block's lowest lanes
  ...[0x20, 0x03, 0x20, 0x06, ...store(16)], //     then its highest
  ...[0x20, 0x03, 0x41, 0x20, 0x6a, 0x21, 0x03], //     $out += 32
  ...[0x20, 0x01, 0x41, 0x01, 0x6b, 0x22, 0x01, 0x0d, 0x00], //   while (--$blocks)
  0x0b,
  0x0b,
  0x0b,
];

const MODULE_BYTES = new Uint8Array([
  ...[0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00], // "\0asm", version 1
  ...section(1, [0x01, 0x60, 0x04, 0x7f, 0x7f, 0x7f, 0x7f, 0x00]), // type: (i32 × 4) -> ()
  ...section(3, [0x01, 0x00]), // one function of that type
  ...section(5, [0x01, 0x00, 0x02]), // one memory of two pages
  ...section(7, [0x02, ...name('memory'), 0x02, 0x00, ...name('peaks'), 0x00, 0x00]),
  ...section(10, [0x01, ...leb(body.length), ...body]),
]);

let platformModule: WebAssembly.Module | null | undefined;

function compile(api: typeof WebAssembly): WebAssembly.Module | null {
  try {
    // A platform without vector instructions refuses the module, and a page whose policy
    // forbids compiling refuses to compile: both throw.
    return new api.Module(MODULE_BYTES);
  } catch {
    return null;
  }
}

/**
 * A fresh instance for runs of up to `inputBytes` bytes (each caller has its own memory), or
 * null where the platform cannot run it; the platform's module is compiled once.
 */
export function peakScanInstance(
  inputBytes: number,
  api: typeof WebAssembly | null,
): PeakScan | null {
  if (!api || inputBytes > OUTPUT_AT) return null;
  const module = api === globalThis.WebAssembly ? (platformModule ??= compile(api)) : compile(api);
  if (!module) return null;
  try {
    const instance = new api.Instance(module);
    const { memory, peaks } = instance.exports as {
      memory: WebAssembly.Memory;
      peaks: PeakScan['peaks'];
    };
    return { memory, outputAt: OUTPUT_AT, peaks };
  } catch {
    return null;
  }
}
