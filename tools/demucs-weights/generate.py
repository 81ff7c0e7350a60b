#!/usr/bin/python3
"""Deterministic random-weight files for the Demucs separation engine.

Writes a complete weight file (four- or six-source model) in the engine's
float16 record format: a 4-byte magic, then one record per tensor
(n_dims, name_length, dims, name, float16 values in row-major order).
Every tensor the loader accepts is written once, with its full shape.

Values are drawn from a seeded generator and scaled so that activations
stay of order one through the whole network: convolution and linear
weights ~ N(0, gain^2 / fan_in), normalisation weights near 1, small biases,
residual and LayerScale factors well away from zero so that every branch
of the network visibly contributes to the result.

Usage: generate.py --stems 4|6 --seed N --out FILE [--limit N] [--list]
Run with Debian's /usr/bin/python3 (needs python3-numpy).
"""

import argparse
import struct
import sys

import numpy as np

MAGIC_FOUR = 0x646D6334
MAGIC_SIX = 0x646D6336

LEVEL_CHANNELS = (48, 96, 192, 384)


def tensor_specs(stems):
    """Ordered list of (name, shape, init) for a model with `stems` sources.

    init is a tuple: ("w", fan_in, gain) for weights, ("b",) for biases,
    ("norm_w",) / ("norm_b",) for normalisation scale and shift,
    ("scale", lo, hi) for per-channel residual scales, ("emb",) for the
    frequency embedding table.
    """
    if stems not in (4, 6):
        raise ValueError("stems must be 4 or 6")
    specs = []

    def add(name, shape, init):
        specs.append((name, tuple(shape), init))

    freq_in = (4, 48, 96, 192)
    time_in = (2, 48, 96, 192)
    for i, c_out in enumerate(LEVEL_CHANNELS):
        for prefix, c_in in (("encoder.", freq_in[i]), ("tencoder.", time_in[i])):
            p = f"{prefix}{i}"
            add(p + ".conv.weight", (c_out, c_in, 8), ("w", c_in * 8, 1.6))
            add(p + ".conv.bias", (c_out,), ("b",))
            add(p + ".rewrite.weight", (2 * c_out, c_out, 1), ("w", c_out, 1.6))
            add(p + ".rewrite.bias", (2 * c_out,), ("b",))

    freq_last = 16 if stems == 4 else 24
    time_last = 8 if stems == 4 else 12
    for k in range(4):
        c = LEVEL_CHANNELS[3 - k]
        c_f = LEVEL_CHANNELS[2 - k] if k < 3 else freq_last
        c_t = LEVEL_CHANNELS[2 - k] if k < 3 else time_last
        gain = 1.6 if k < 3 else 1.0
        p = f"decoder.{k}"
        add(p + ".conv_tr.weight", (c, c_f, 8, 1), ("w", 2 * c, gain))
        add(p + ".conv_tr.bias", (c_f,), ("b",))
        add(p + ".rewrite.weight", (2 * c, c, 3, 3), ("w", 9 * c, 1.6))
        add(p + ".rewrite.bias", (2 * c,), ("b",))
        p = f"tdecoder.{k}"
        add(p + ".conv_tr.weight", (c, c_t, 8), ("w", 2 * c, gain))
        add(p + ".conv_tr.bias", (c_t,), ("b",))
        add(p + ".rewrite.weight", (2 * c, c, 3), ("w", 3 * c, 1.6))
        add(p + ".rewrite.bias", (2 * c,), ("b",))

    for owner in ("encoder.", "decoder.", "tencoder.", "tdecoder."):
        for n in range(4):
            level = n if owner in ("encoder.", "tencoder.") else 3 - n
            c = LEVEL_CHANNELS[level]
            h = c // 8
            for j in range(2):
                p = f"{owner}{n}.dconv.layers.{j}"
                add(p + ".0.weight", (h, c, 3), ("w", 3 * c, 1.6))
                add(p + ".0.bias", (h,), ("b",))
                add(p + ".1.weight", (h,), ("norm_w",))
                add(p + ".1.bias", (h,), ("norm_b",))
                add(p + ".3.weight", (2 * c, h, 1), ("w", h, 1.0))
                add(p + ".3.bias", (2 * c,), ("b",))
                add(p + ".4.weight", (2 * c,), ("norm_w",))
                add(p + ".4.bias", (2 * c,), ("norm_b",))
                add(p + ".6.scale", (c,), ("scale", 0.2, 0.6))

    add("freq_emb.embedding.weight", (512, 48), ("emb",))

    d = 512 if stems == 4 else 384
    if stems == 4:
        for suffix in ("", "_t"):
            add(f"channel_upsampler{suffix}.weight", (512, 384, 1), ("w", 384, 1.0))
            add(f"channel_upsampler{suffix}.bias", (512,), ("b",))
            add(f"channel_downsampler{suffix}.weight", (384, 512, 1), ("w", 512, 1.0))
            add(f"channel_downsampler{suffix}.bias", (384,), ("b",))
    for suffix in ("", "_t"):
        add(f"crosstransformer.norm_in{suffix}.weight", (d,), ("norm_w",))
        add(f"crosstransformer.norm_in{suffix}.bias", (d,), ("norm_b",))
    for branch in ("", "_t"):
        for n in range(5):
            p = f"crosstransformer.layers{branch}.{n}"
            attn = ".self_attn" if n % 2 == 0 else ".cross_attn"
            add(p + attn + ".in_proj_weight", (3 * d, d), ("w", d, 1.5))
            add(p + attn + ".in_proj_bias", (3 * d,), ("b",))
            add(p + attn + ".out_proj.weight", (d, d), ("w", d, 1.0))
            add(p + attn + ".out_proj.bias", (d,), ("b",))
            add(p + ".linear1.weight", (4 * d, d), ("w", d, 1.6))
            add(p + ".linear1.bias", (4 * d,), ("b",))
            add(p + ".linear2.weight", (d, 4 * d), ("w", 4 * d, 1.0))
            add(p + ".linear2.bias", (d,), ("b",))
            norms = ("norm1", "norm2", "norm_out") if n % 2 == 0 else ("norm1", "norm2", "norm3", "norm_out")
            for norm in norms:
                add(p + f".{norm}.weight", (d,), ("norm_w",))
                add(p + f".{norm}.bias", (d,), ("norm_b",))
            add(p + ".gamma_1.scale", (d,), ("scale", 0.3, 1.0))
            add(p + ".gamma_2.scale", (d,), ("scale", 0.3, 1.0))
    return specs


def draw(rng, shape, init):
    kind = init[0]
    if kind == "w":
        _, fan_in, gain = init
        return rng.standard_normal(shape) * (gain / np.sqrt(fan_in))
    if kind == "b":
        return rng.standard_normal(shape) * 0.05
    if kind == "norm_w":
        return 1.0 + rng.standard_normal(shape) * 0.1
    if kind == "norm_b":
        return rng.standard_normal(shape) * 0.1
    if kind == "scale":
        _, lo, hi = init
        return rng.uniform(lo, hi, shape)
    if kind == "emb":
        return rng.standard_normal(shape) * 0.1
    raise ValueError(kind)


def encode_record(name, values):
    """One tensor record: header, dims, name, float16 values (row-major)."""
    raw_name = name.encode("ascii")
    header = struct.pack("<ii", values.ndim, len(raw_name))
    dims = struct.pack(f"<{values.ndim}i", *values.shape)
    data = np.ascontiguousarray(values, dtype="<f2").tobytes()
    return header + dims + raw_name + data


def write_weights(path, stems, seed, limit=None):
    rng = np.random.default_rng(seed)
    specs = tensor_specs(stems)
    count = 0
    with open(path, "wb") as out:
        out.write(struct.pack("<I", MAGIC_FOUR if stems == 4 else MAGIC_SIX))
        for name, shape, init in specs:
            values = draw(rng, shape, init).astype(np.float16)
            if limit is not None and count >= limit:
                continue  # keep drawing so a prefix equals the full file's prefix
            out.write(encode_record(name, values))
            count += 1
    return count


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stems", type=int, choices=(4, 6), required=True)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--out", help="weight file to write")
    parser.add_argument("--limit", type=int, default=None,
                        help="write only the first N records (a valid but incomplete file)")
    parser.add_argument("--list", action="store_true", help="print every tensor name and shape")
    args = parser.parse_args(argv)
    if args.list:
        for name, shape, _ in tensor_specs(args.stems):
            print(name, list(shape))
        return 0
    if not args.out:
        parser.error("--out is required unless --list is given")
    count = write_weights(args.out, args.stems, args.seed, args.limit)
    print(f"wrote {count} tensors to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
