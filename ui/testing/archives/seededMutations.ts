// Test support: deterministic mutations of seed inputs (byte flips, overwrites, truncations,
// cut-outs) from a fixed seed, so a failing mutation is found again on every run.

/** xorshift32: small, fast and the same on every machine. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 0x100000000;
  };
}

/** One mutation of `input`, chosen by `random`. */
export function mutate(input: Uint8Array, random: () => number): Uint8Array {
  const at = Math.floor(random() * input.length);
  const out = input.slice();
  switch (Math.floor(random() * 5)) {
    case 0:
      out[at] ^= 1 << Math.floor(random() * 8);
      return out;
    case 1:
      out[at] = Math.floor(random() * 256);
      return out;
    case 2:
      return input.subarray(0, at);
    case 3: {
      const length = 1 + Math.floor(random() * 16);
      return new Uint8Array([...input.subarray(0, at), ...input.subarray(at + length)]);
    }
    default:
      // A field set to all ones: the value a lying size or count takes most often.
      out.fill(0xff, at, at + 4);
      return out;
  }
}

/** `count` mutations spread over the seeds, one to three mutations each. */
export function mutationsOf(seeds: Uint8Array[], count: number, seed = 0x5eed): Uint8Array[] {
  const random = seededRandom(seed);
  const out: Uint8Array[] = [];
  for (let i = 0; i < count; i++) {
    let input = seeds[i % seeds.length];
    const rounds = 1 + Math.floor(random() * 3);
    for (let r = 0; r < rounds && input.length > 0; r++) input = mutate(input, random);
    out.push(input);
  }
  return out;
}
