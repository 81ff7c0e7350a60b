#!/usr/bin/python3
"""Writes an ONNX graph (opset 17) of the separation engine's hybrid Demucs network
from one of its weight files, so ONNX Runtime can run the very same network.

The graph takes "mix" [1, 2, 343980] and gives "stems" [1, S, 2, 343980] (32-bit
floats), the contract of the program's ONNX backend. Every step mirrors the engine
(separation/src/network): the edge-repeating pads, the STFT and its inverse as
convolutions with fixed cosine and sine kernels (no complex values), the unbiased
variances of its normalisations, the padding of its strided convolutions, the
residual branches, the cross-transformer with its positional codes, and the
rescaling of both outputs.

Usage: export_demucs.py <weights.bin> <out.onnx>
Needs Debian's python3-onnx and python3-numpy.
"""
import math
import os
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demucs-weights"))
from generate import tensor_specs  # noqa: E402  the extents of every tensor the engine loads

CHUNK = 343980
N_FFT = 4096
HOP = 1024
PAD_LEFT = 1536
FRAMES = CHUNK // HOP + 1                      # 336 network frames
HOPS = -(-CHUNK // HOP)                        # 336
PAD_RIGHT = HOPS * HOP - CHUNK + PAD_LEFT      # 1620
PADDED = (HOPS * 512 + PAD_LEFT) * 2           # 347136
BINS = 2048
LEVEL_LENGTHS = (85995, 21499, 5375, 1344)
# Frequency rows at each encoder's output, where its residual branch runs, and at each
# decoder's input.
FREQ_ROWS = {f"encoder.{i}": BINS // 4 ** (i + 1) for i in range(4)}
FREQ_ROWS.update({f"decoder.{k}": BINS // 4 ** (4 - k) for k in range(4)})
DECODER_LENGTHS = (5375, 21499, 85995, 343980)


def completed(extents):
    """Extents completed with 1s to four, the form the engine's loader compares."""
    return tuple(extents) + (1,) * (4 - len(extents))


def read_weights(path):
    """The file's tensors, each in the extents the network uses.

    A record may carry its tensor with trailing extents of 1 added or left out (PyTorch
    stores the frequency branch's convolutions as (C_out, C_in, 8, 1)); the engine loads
    such records, so they are reshaped here. Any other extents are refused.
    """
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 4:
        raise ValueError(f"{path}: not a Demucs weight file")
    magic = struct.unpack_from("<I", data, 0)[0]
    if magic not in (0x646D6334, 0x646D6336):
        raise ValueError(f"{path}: not a Demucs weight file")
    sources = 4 if magic == 0x646D6334 else 6
    expected = {name: shape for name, shape, _ in tensor_specs(sources)}
    tensors, offset = {}, 4
    while offset < len(data):
        if offset + 8 > len(data):
            raise ValueError(f"{path}: record header cut short at byte {offset}")
        n_dims, name_length = struct.unpack_from("<ii", data, offset)
        # Any count of extents the file can hold is read, so that a record of too many is
        # refused below by its name and both shapes rather than as a damaged header.
        if n_dims < 0 or not 0 < name_length <= 256:
            raise ValueError(f"{path}: bad record header at byte {offset}")
        offset += 8
        if offset + 4 * n_dims + name_length > len(data):
            raise ValueError(f"{path}: record cut short at byte {offset}")
        dims = struct.unpack_from(f"<{n_dims}i", data, offset)
        offset += 4 * n_dims
        name = data[offset:offset + name_length].decode("ascii", errors="replace")
        offset += name_length
        if any(d <= 0 for d in dims):
            raise ValueError(f"{path}: {name} has a dimension of 0 or less")
        count = math.prod(dims)
        if offset + 2 * count > len(data):
            raise ValueError(f"{path}: values of {name} cut short")
        values = np.frombuffer(data, dtype="<f2", count=count, offset=offset)
        offset += 2 * count
        shape = expected.get(name)
        if shape is None:
            continue  # the engine reads no such tensor either
        if len(dims) > 4 or completed(dims) != completed(shape):
            rule = ("a record holds at most four extents" if len(dims) > 4 else
                    "trailing extents of 1 may be added or left out")
            raise ValueError(
                f"{path}: tensor {name} has extents {tuple(dims)}, the network needs "
                f"{tuple(shape)} ({rule}); this file cannot be exported")
        tensors[name] = values.astype(np.float32).reshape(shape)
    return sources, tensors


class Graph:
    def __init__(self):
        self.nodes, self.inits, self.count = [], [], 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, value, hint="c"):
        n = self.name(hint)
        array = np.asarray(value)
        if array.dtype == np.float64:
            array = array.astype(np.float32)
        self.inits.append(numpy_helper.from_array(array, n))
        return n

    def ints(self, values):
        return self.const(np.asarray(values, dtype=np.int64), "i")

    def op(self, kind, inputs, hint=None, **attrs):
        out = self.name(hint or kind.lower())
        self.nodes.append(helper.make_node(kind, list(inputs), [out], **attrs))
        return out

    # Element-wise helpers.
    def add(self, a, b):
        return self.op("Add", [a, b])

    def mul(self, a, b):
        return self.op("Mul", [a, b])

    def gelu(self, x):
        """Exact GELU, x (1 + erf(x / sqrt 2)) 0.5, in the order ONNX Runtime fuses into Gelu."""
        e = self.op("Erf", [self.op("Div", [x, self.const(np.float32(np.sqrt(2)))])])
        return self.mul(self.mul(x, self.add(e, self.const(np.float32(1)))),
                        self.const(np.float32(0.5)))

    def glu(self, x, axis):
        a, b = self.name("glu_a"), self.name("glu_b")
        self.nodes.append(helper.make_node("Split", [x], [a, b], axis=axis))
        return self.mul(a, self.op("Sigmoid", [b]))

    def reshape(self, x, shape):
        return self.op("Reshape", [x, self.ints(shape)])

    def transpose(self, x, perm):
        return self.op("Transpose", [x], perm=list(perm))

    def slice(self, x, start, end, axis, step=1):
        return self.op("Slice", [x, self.ints([start]), self.ints([end]), self.ints([axis]),
                                 self.ints([step])])

    def standardize(self, x, axes, count, eps):
        """(x - mean) / (unbiased std + eps) over `axes`; also gives the mean and the std."""
        mean = self.op("ReduceMean", [x], axes=list(axes), keepdims=1)
        dev = self.op("Sub", [x, mean])
        ss = self.op("ReduceSum", [self.mul(dev, dev), self.ints(axes)], keepdims=1)
        std = self.op("Sqrt", [self.mul(ss, self.const(np.float32(1.0 / (count - 1))))])
        return self.op("Div", [dev, self.add(std, self.const(np.float32(eps)))]), mean, std

    def affine(self, x, weight, bias, shape):
        return self.add(self.mul(x, self.const(weight.reshape(shape))),
                        self.const(bias.reshape(shape)))

    def instance_norm(self, x, groups, count, eps):
        """(x - mean) / sqrt(unbiased variance + eps) over each of `groups` runs of `count`
        contiguous values, as one InstanceNormalization (the runtime's fused kernel).

        It divides by the count, not the count less one:
        sqrt(ss / (n - 1) + eps) = sqrt(n / (n - 1)) sqrt(ss / n + eps (n - 1) / n),
        so it runs with eps (n - 1) / n and the caller's scale takes sqrt((n - 1) / n)
        (`unbiased_factor`)."""
        flat = self.reshape(x, [groups, 1, count])
        one, zero = self.const(np.ones(1, np.float32)), self.const(np.zeros(1, np.float32))
        return self.op("InstanceNormalization", [flat, one, zero],
                       epsilon=float(eps * (count - 1) / count))

    def layer_norm(self, x, weight, bias, count, eps):
        """The unbiased-variance norm over the last axis as one LayerNormalization."""
        scale = (weight * unbiased_factor(count)).astype(np.float32)
        return self.op("LayerNormalization", [x, self.const(scale), self.const(bias)], axis=-1,
                       epsilon=float(eps * (count - 1) / count))


def unbiased_factor(count):
    """sqrt((n - 1) / n): turns a norm by the biased variance into one by the unbiased."""
    return np.float32(np.sqrt((count - 1) / count))


def dft_kernels():
    n = np.arange(N_FFT)
    window = ((1.0 - np.cos((n.astype(np.float32) * np.float32(6.2831855)
                             * np.float32(2.0 ** -12)).astype(np.float32))) * 0.5).astype(np.float32)
    k = np.arange(BINS)
    angle = 2 * np.pi * ((k[:, None] * n[None, :]) % N_FFT) / N_FFT
    cos, sin = np.cos(angle), np.sin(angle)
    w = window.astype(np.float64)[None, :] / 64.0
    forward = np.concatenate([cos * w, -sin * w])[:, None, :]
    inverse_cos = 2 * cos
    inverse_cos[0] = 1.0
    inverse_sin = -2 * sin
    inverse_sin[0] = 0.0  # the imaginary part of the constant bin is not used
    inverse = np.concatenate([inverse_cos * w, inverse_sin * w])[:, None, :]
    frames = PADDED // HOP + 1
    square_sum = np.zeros(frames * HOP + 3072, dtype=np.float32)
    for j in range(frames):
        end = min(j * HOP + N_FFT, len(square_sum))
        square_sum[j * HOP:end] += (window * window)[:end - j * HOP]
    return forward.astype(np.float32), inverse.astype(np.float32), square_sum


class Exporter:
    def __init__(self, sources, weights):
        self.g, self.w, self.sources = Graph(), weights, sources

    def t(self, name):
        if name not in self.w:
            raise ValueError(f"the weight file has no tensor {name}")
        return self.w[name]

    def conv(self, x, prefix, **attrs):
        w = self.t(prefix + ".weight")
        shape = attrs.pop("shape", w.shape)
        return self.g.op("Conv", [x, self.g.const(w.reshape(shape)), self.g.const(self.t(prefix + ".bias"))],
                         **attrs)

    def group_norm(self, x, prefix, rows, channels, steps):
        """One group over the channels and steps of each of `rows` rows (x: rows, channels,
        steps), unbiased variance, then the per-channel affine."""
        g = self.g
        count = channels * steps
        y = g.reshape(g.instance_norm(x, rows, count, 1e-5), [rows, channels, steps])
        w = self.t(prefix + ".weight") * unbiased_factor(count)
        return g.affine(y, w, self.t(prefix + ".bias"), (-1, 1))

    def dconv(self, y, owner, freq, channels, steps):
        """The residual branch over each frequency row as its own sequence: rows of
        (channels, steps), one row in the time branch."""
        g = self.g
        rows = 1
        if freq:  # (1, C, F, T) -> (F, C, T)
            rows = FREQ_ROWS[owner]
            y = g.reshape(g.transpose(y, (0, 2, 1, 3)), [rows, channels, steps])
        hidden = channels // 8
        for j in range(2):
            p = f"{owner}.dconv.layers.{j}"
            d = j + 1
            h = self.conv(y, p + ".0", kernel_shape=[3], dilations=[d], pads=[d, d])
            h = g.gelu(self.group_norm(h, p + ".1", rows, hidden, steps))
            wide = self.conv(h, p + ".3")
            gate = g.glu(self.group_norm(wide, p + ".4", rows, 2 * channels, steps), 1)
            y = g.add(y, g.mul(gate, g.const(self.t(p + ".6.scale").reshape(-1, 1))))
        if freq:  # back to (1, C, F, T)
            y = g.transpose(g.reshape(y, [1, rows, channels, steps]), (0, 2, 1, 3))
        return y

    def freq_encoder(self, x, i):
        g, p = self.g, f"encoder.{i}"
        w = self.t(p + ".conv.weight")
        c = w.shape[0]
        h = g.gelu(self.conv(x, p + ".conv", shape=w.shape + (1,), kernel_shape=[8, 1],
                             strides=[4, 1], pads=[2, 0, 2, 0]))
        h = self.dconv(h, p, True, c, FRAMES)
        out = g.glu(self.conv(h, p + ".rewrite", shape=(2 * c, c, 1, 1)), 1)
        if i == 0:
            emb = self.t("freq_emb.embedding.weight")  # (512, 48)
            out = g.add(out, g.const((emb + emb).T[None, :, :, None]))
        return out

    def time_encoder(self, x, i, length):
        g, p = self.g, f"tencoder.{i}"
        c = self.t(p + ".conv.weight").shape[0]
        target = LEVEL_LENGTHS[i]
        pad_end = 4 * (target - 1) + 8 - length - 2
        h = g.gelu(self.conv(x, p + ".conv", kernel_shape=[8], strides=[4], pads=[2, pad_end]))
        h = self.dconv(h, p, False, c, target)
        return g.glu(self.conv(h, p + ".rewrite"), 1), target

    def freq_decoder(self, x, skip, k, rows):
        g, p = self.g, f"decoder.{k}"
        c = self.t(p + ".rewrite.weight").shape[1]
        s = g.add(x, skip)
        h = g.glu(self.conv(s, p + ".rewrite", kernel_shape=[3, 3], pads=[1, 1, 1, 1]), 1)
        h = self.dconv(h, p, True, c, FRAMES)
        up = g.op("ConvTranspose", [h, g.const(self.t(p + ".conv_tr.weight")),
                                    g.const(self.t(p + ".conv_tr.bias"))],
                  kernel_shape=[8, 1], strides=[4, 1])
        out = g.slice(up, 2, 2 + 4 * rows, 2)
        return (g.gelu(out) if k < 3 else out), 4 * rows

    def time_decoder(self, x, skip, k, length):
        g, p = self.g, f"tdecoder.{k}"
        c = self.t(p + ".rewrite.weight").shape[1]
        s = g.add(x, skip)
        h = g.glu(self.conv(s, p + ".rewrite", kernel_shape=[3], pads=[1, 1]), 1)
        h = self.dconv(h, p, False, c, length)
        up = g.op("ConvTranspose", [h, g.const(self.t(p + ".conv_tr.weight")),
                                    g.const(self.t(p + ".conv_tr.bias"))],
                  kernel_shape=[8], strides=[4])
        out = g.slice(up, 2, 2 + DECODER_LENGTHS[k], 2)
        return (g.gelu(out) if k < 3 else out), DECODER_LENGTHS[k]

    # Transformer on tokens as rows: [L, E].
    def layer_norm(self, x, prefix, e):
        return self.g.layer_norm(x, self.t(prefix + ".weight"), self.t(prefix + ".bias"), e, 1e-5)

    def linear(self, x, weight, bias):
        g = self.g
        return g.add(g.op("MatMul", [x, g.const(np.ascontiguousarray(weight.T))]), g.const(bias))

    def attention(self, q_in, kv_in, prefix, e, heads=8):
        g = self.g
        w, b = self.t(prefix + ".in_proj_weight"), self.t(prefix + ".in_proj_bias")
        width = e // heads
        q = g.mul(self.linear(q_in, w[:e], b[:e]), g.const(np.float32(1 / np.sqrt(width))))
        k = self.linear(kv_in, w[e:2 * e], b[e:2 * e])
        v = self.linear(kv_in, w[2 * e:], b[2 * e:])
        split = lambda x: g.transpose(g.reshape(x, [-1, heads, width]), (1, 0, 2))
        scores = g.op("MatMul", [split(q), g.transpose(split(k), (0, 2, 1))])
        attended = g.op("MatMul", [g.op("Softmax", [scores], axis=-1), split(v)])
        joined = g.reshape(g.transpose(attended, (1, 0, 2)), [-1, e])
        return self.linear(joined, self.t(prefix + ".out_proj.weight"), self.t(prefix + ".out_proj.bias"))

    def transformer_layer(self, x, other, prefix, e, tokens, cross):
        g = self.g
        nq = self.layer_norm(x, prefix + ".norm1", e)
        if cross:
            nkv = self.layer_norm(other, prefix + ".norm2", e)
            att = self.attention(nq, nkv, prefix + ".cross_attn", e)
            ff_norm = ".norm3"
        else:
            att = self.attention(nq, nq, prefix + ".self_attn", e)
            ff_norm = ".norm2"
        x = g.add(x, g.mul(att, g.const(self.t(prefix + ".gamma_1.scale"))))
        nf = self.layer_norm(x, prefix + ff_norm, e)
        hidden = g.gelu(self.linear(nf, self.t(prefix + ".linear1.weight"), self.t(prefix + ".linear1.bias")))
        fed = self.linear(hidden, self.t(prefix + ".linear2.weight"), self.t(prefix + ".linear2.bias"))
        x = g.add(x, g.mul(fed, g.const(self.t(prefix + ".gamma_2.scale"))))
        # One group over every token and channel.
        count = tokens * e
        y = g.reshape(g.instance_norm(x, 1, count, 1e-5), [tokens, e])
        w = self.t(prefix + ".norm_out.weight") * unbiased_factor(count)
        return g.affine(y, w, self.t(prefix + ".norm_out.bias"), (-1,))

    def crosstransformer(self, freq, time, e, rows, length):
        g = self.g
        tokens_f = FRAMES * rows
        f = g.reshape(g.transpose(freq, (0, 3, 2, 1)), [tokens_f, e])
        f = g.add(self.layer_norm(f, "crosstransformer.norm_in", e), g.const(pos_embed_2d(e, rows, FRAMES)))
        t = g.reshape(g.transpose(time, (0, 2, 1)), [length, e])
        t = g.add(self.layer_norm(t, "crosstransformer.norm_in_t", e), g.const(pos_embed_1d(length, e)))
        for j in range(5):
            pf, pt = f"crosstransformer.layers.{j}", f"crosstransformer.layers_t.{j}"
            cross = j % 2 == 1
            f, t = (self.transformer_layer(f, t, pf, e, tokens_f, cross),
                    self.transformer_layer(t, f, pt, e, length, cross))
        f = g.transpose(g.reshape(f, [1, FRAMES, rows, e]), (0, 3, 2, 1))
        t = g.transpose(g.reshape(t, [1, length, e]), (0, 2, 1))
        return f, t

    def build(self):
        g = self.g
        forward, inverse, square_sum = dft_kernels()
        mix = "mix"
        # Time branch input, normalised over all values: / (std + eps).
        time_in, time_mean, time_std = g.standardize(mix, (0, 1, 2), 2 * CHUNK, 1e-5)
        # Edge-repeating pads, then the frames the network uses (2 .. FRAMES + 1).
        left = g.slice(mix, PAD_LEFT - 1, -(2 ** 62), 2, -1)
        right = g.slice(mix, CHUNK - 1, CHUNK - 1 - PAD_RIGHT, 2, -1)
        padded = g.reshape(g.op("Concat", [left, mix, right], axis=2), [2, 1, PADDED])
        spectrum = g.op("Conv", [padded, g.const(forward)], strides=[HOP])
        x = g.reshape(spectrum, [1, 4, BINS, FRAMES])
        x, freq_mean, freq_std = g.standardize(x, (0, 1, 2, 3), 4 * BINS * FRAMES, 1e-5)

        freq_enc, time_enc = [], []
        f, t, length = x, time_in, CHUNK
        for i in range(4):
            f = self.freq_encoder(f, i)
            t, length = self.time_encoder(t, i, length)
            freq_enc.append(f)
            time_enc.append(t)
        rows = BINS // 4 ** 4
        if self.sources == 4:
            fu = self.conv(f, "channel_upsampler", shape=(512, 384, 1, 1))
            tu = self.conv(t, "channel_upsampler_t")
            fu, tu = self.crosstransformer(fu, tu, 512, rows, length)
            f = self.conv(fu, "channel_downsampler", shape=(384, 512, 1, 1))
            t = self.conv(tu, "channel_downsampler_t")
        else:
            f, t = self.crosstransformer(f, t, 384, rows, length)
        for k in range(4):
            f, rows = self.freq_decoder(f, freq_enc[3 - k], k, rows)
            t, length = self.time_decoder(t, time_enc[3 - k], k, length)

        s = self.sources
        # Frequency output: rescale (the mean joins both parts), inverse STFT as a
        # transposed convolution over the network's frames, divided by the window sums.
        spectrum = g.add(g.mul(f, freq_std), freq_mean)
        spectrum = g.reshape(spectrum, [2 * s, 2 * BINS, FRAMES])
        waves = g.op("ConvTranspose", [spectrum, g.const(inverse)], strides=[HOP])
        waves = g.slice(waves, PAD_LEFT, PAD_LEFT + CHUNK, 2)
        # Sample 0 of the chunk is overlap position 2048 (outer pad) + PAD_LEFT.
        first = 2048 + PAD_LEFT
        sums = square_sum[first:first + CHUNK] + np.float32(1e-8)
        waves = g.op("Div", [waves, g.const(sums.astype(np.float32))])
        waves = g.reshape(waves, [1, s, 2, CHUNK])
        time_out = g.reshape(g.add(g.mul(t, time_std), time_mean), [1, s, 2, CHUNK])
        g.nodes.append(helper.make_node("Add", [waves, time_out], ["stems"]))
        graph = helper.make_graph(
            g.nodes, "demucs",
            [helper.make_tensor_value_info("mix", TensorProto.FLOAT, [1, 2, CHUNK])],
            [helper.make_tensor_value_info("stems", TensorProto.FLOAT, [1, s, 2, CHUNK])],
            g.inits)
        return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def pos_embed_2d(channels, height, width, period=10000.0):
    """Codes of token w * height + h, one row per token, as the engine computes them."""
    half, quarter = channels // 2, channels // 4
    factor = np.float32(-np.log(np.float32(period)) / np.float32(half))
    k = np.arange(quarter, dtype=np.float32)
    ramp = k * np.float32(np.float32(half - 2) / np.float32(quarter - 1)) if quarter > 1 else k * 0
    div = np.exp((ramp * factor).astype(np.float32)).astype(np.float32)
    code = np.zeros((width, height, channels), dtype=np.float32)
    a = (np.arange(width, dtype=np.float32)[:, None] * div[None, :]).astype(np.float32)
    b = (np.arange(height, dtype=np.float32)[:, None] * div[None, :]).astype(np.float32)
    code[:, :, 0:half:2] = np.sin(a)[:, None, :]
    code[:, :, 1:half:2] = np.cos(a)[:, None, :]
    code[:, :, half::2] = np.sin(b)[None, :, :]
    code[:, :, half + 1::2] = np.cos(b)[None, :, :]
    return code.reshape(width * height, channels)


def pos_embed_1d(length, channels, period=10000.0):
    n = channels // 2
    exponent = (np.arange(n, dtype=np.float32) / np.float32(n - 1)).astype(np.float32)
    angle = (np.arange(length, dtype=np.float32)[:, None]
             / np.power(np.float32(period), exponent)[None, :]).astype(np.float32)
    return np.concatenate([np.cos(angle), np.sin(angle)], axis=1).astype(np.float32)


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[-2], file=sys.stderr)
        return 2
    try:
        sources, weights = read_weights(argv[1])
        model = Exporter(sources, weights).build()
    except (OSError, ValueError) as error:
        print(f"export_demucs: {error}", file=sys.stderr)
        return 1
    partial = argv[2] + ".partial"
    onnx.save(model, partial)
    os.replace(partial, argv[2])  # a finished graph or none
    print(f"wrote {argv[2]}: {sources} sources, {len(model.graph.node)} nodes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
