#!/usr/bin/python3
"""Independent NumPy/SciPy forward pass of one chunk of the hybrid Demucs network.

Reads a weight file (its own reader), runs `infer_chunk` on one chunk of
2 x 343,980 samples and writes every stage output as .npy files, with the axes
in the network's own indexing order:

    x.npy              (4, 2048, 336)     frequency input after normalisation
    time_input.npy     (1, 2, 343980)     time input after normalisation
    freq_enc_{i}.npy   frequency encoder i output (0: after the embedding)
    time_enc_{i}.npy   time encoder i output
    xfm_freq.npy       (384, 8, 336)      entering frequency decoder 0
    xfm_time.npy       (1, 384, 1344)     entering time decoder 0
    freq_dec_{i}.npy   frequency decoder i output, i = 0..2
    time_dec_{i}.npy   time decoder i output, i = 0..2
    freq_output.npy    (4S, 2048, 336)
    time_output.npy    (1, 2S, 343980)
    targets.npy        (S, 2, 343980)

Runs in float64 by default; --dtype float32 runs every operation in single
precision, which gives the rounding-noise scale the golden comparison is
calibrated from. --fault NAME injects one deliberate mistake (see FAULTS) so
the comparison can show that it catches it.

Run with Debian's /usr/bin/python3 (python3-numpy, python3-scipy).
"""

import argparse
import os
import struct
import sys

import numpy as np
import scipy.fft
import scipy.special

CHUNK = 343_980
HOP = 1024
NFFT = 4096
FRAMES = 336  # ceil(CHUNK / HOP)
PAD_LEFT = 1536
PAD_RIGHT = FRAMES * HOP + PAD_LEFT - CHUNK  # 1620
LEVEL_CHANNELS = (48, 96, 192, 384)
TIME_LENGTHS = (85_995, 21_499, 5_375, 1_344)
EPS = 1e-5

# Deliberate mistakes, each one a classic way to get the network subtly wrong.
FAULTS = {
    "mirror_skips_edge": "chunk margins mirrored without repeating the edge sample",
    "imag_sign": "imaginary parts enter the frequency branch with the wrong sign",
    "freq_conv_taps_flipped": "frequency encoder convolution kernels reversed",
    "time_pad_3": "time encoder convolutions padded by 3 leading samples instead of 2",
    "dconv_dilation_1": "second residual sub-layer uses dilation 1 instead of 2",
    "embedding_once": "frequency embedding added once instead of twice",
    "tokens_back_row_major": "frequency tokens read back row-major although laid out frame-major",
    "pos_embed_axes_swapped": "2-D position code with the row and frame halves exchanged",
    "out_proj_transposed": "attention output projection applied untransposed",
    "norm_out_per_token": "transformer output norm per token instead of over the sequence",
    "layer_norm_biased": "layer norm variance divided by n instead of n - 1",
    "conv_tr_taps_flipped": "time decoder transposed-convolution taps reversed",
    "decoder_trim_3": "decoders keep transposed-convolution rows from 3 instead of 2",
}

_active_faults = set()


def fault(name):
    return name in _active_faults


# --------------------------------------------------------------------------
# Weight file


def expected_shapes(stems):
    """Name -> shape of every tensor the network reads."""
    shapes = {}
    freq_in = (4, 48, 96, 192)
    time_in = (2, 48, 96, 192)
    for i, c in enumerate(LEVEL_CHANNELS):
        for prefix, c_in in (("encoder", freq_in[i]), ("tencoder", time_in[i])):
            shapes[f"{prefix}.{i}.conv.weight"] = (c, c_in, 8)
            shapes[f"{prefix}.{i}.conv.bias"] = (c,)
            shapes[f"{prefix}.{i}.rewrite.weight"] = (2 * c, c, 1)
            shapes[f"{prefix}.{i}.rewrite.bias"] = (2 * c,)
    for k in range(4):
        c = LEVEL_CHANNELS[3 - k]
        c_f = LEVEL_CHANNELS[2 - k] if k < 3 else 4 * stems
        c_t = LEVEL_CHANNELS[2 - k] if k < 3 else 2 * stems
        shapes[f"decoder.{k}.conv_tr.weight"] = (c, c_f, 8, 1)
        shapes[f"decoder.{k}.conv_tr.bias"] = (c_f,)
        shapes[f"decoder.{k}.rewrite.weight"] = (2 * c, c, 3, 3)
        shapes[f"decoder.{k}.rewrite.bias"] = (2 * c,)
        shapes[f"tdecoder.{k}.conv_tr.weight"] = (c, c_t, 8)
        shapes[f"tdecoder.{k}.conv_tr.bias"] = (c_t,)
        shapes[f"tdecoder.{k}.rewrite.weight"] = (2 * c, c, 3)
        shapes[f"tdecoder.{k}.rewrite.bias"] = (2 * c,)
    for owner, decoder in (("encoder", False), ("decoder", True), ("tencoder", False), ("tdecoder", True)):
        for n in range(4):
            c = LEVEL_CHANNELS[3 - n if decoder else n]
            h = c // 8
            for j in range(2):
                p = f"{owner}.{n}.dconv.layers.{j}"
                shapes.update({
                    p + ".0.weight": (h, c, 3), p + ".0.bias": (h,),
                    p + ".1.weight": (h,), p + ".1.bias": (h,),
                    p + ".3.weight": (2 * c, h, 1), p + ".3.bias": (2 * c,),
                    p + ".4.weight": (2 * c,), p + ".4.bias": (2 * c,),
                    p + ".6.scale": (c,),
                })
    shapes["freq_emb.embedding.weight"] = (512, 48)
    d = 512 if stems == 4 else 384
    if stems == 4:
        for s in ("", "_t"):
            shapes[f"channel_upsampler{s}.weight"] = (512, 384, 1)
            shapes[f"channel_upsampler{s}.bias"] = (512,)
            shapes[f"channel_downsampler{s}.weight"] = (384, 512, 1)
            shapes[f"channel_downsampler{s}.bias"] = (384,)
    for s in ("", "_t"):
        shapes[f"crosstransformer.norm_in{s}.weight"] = (d,)
        shapes[f"crosstransformer.norm_in{s}.bias"] = (d,)
        for n in range(5):
            p = f"crosstransformer.layers{s}.{n}"
            attn = "self_attn" if n % 2 == 0 else "cross_attn"
            shapes[f"{p}.{attn}.in_proj_weight"] = (3 * d, d)
            shapes[f"{p}.{attn}.in_proj_bias"] = (3 * d,)
            shapes[f"{p}.{attn}.out_proj.weight"] = (d, d)
            shapes[f"{p}.{attn}.out_proj.bias"] = (d,)
            shapes[f"{p}.linear1.weight"] = (4 * d, d)
            shapes[f"{p}.linear1.bias"] = (4 * d,)
            shapes[f"{p}.linear2.weight"] = (d, 4 * d)
            shapes[f"{p}.linear2.bias"] = (d,)
            norms = ["norm1", "norm2", "norm_out"] + ([] if n % 2 == 0 else ["norm3"])
            for norm in norms:
                shapes[f"{p}.{norm}.weight"] = (d,)
                shapes[f"{p}.{norm}.bias"] = (d,)
            shapes[f"{p}.gamma_1.scale"] = (d,)
            shapes[f"{p}.gamma_2.scale"] = (d,)
    return shapes


def read_weights(path, dtype):
    """Returns (stems, {name: array}); arrays are indexed like the file's dims."""
    with open(path, "rb") as f:
        data = f.read()
    (magic,) = struct.unpack_from("<I", data, 0)
    stems = {0x646D6334: 4, 0x646D6336: 6}.get(magic)
    if stems is None:
        raise ValueError(f"{path}: bad magic {magic:#x}")
    shapes = expected_shapes(stems)
    tensors = {}
    pos = 4
    while pos + 8 <= len(data):
        n_dims, name_len = struct.unpack_from("<ii", data, pos)
        pos += 8
        if not 0 <= n_dims <= 4 or name_len < 1:
            raise ValueError(f"{path}: bad record header at byte {pos - 8}")
        dims = struct.unpack_from(f"<{n_dims}i", data, pos)
        pos += 4 * n_dims
        name = data[pos:pos + name_len].decode("ascii")
        pos += name_len
        count = int(np.prod(dims, dtype=np.int64))
        values = np.frombuffer(data, dtype="<f2", count=count, offset=pos)
        pos += 2 * count
        if name not in shapes:
            raise ValueError(f"{path}: unexpected tensor {name}")
        want = shapes[name]
        # Trailing dimensions of 1 may be left out or added.
        padded = tuple(dims) + (1,) * (4 - len(dims))
        if padded != tuple(want) + (1,) * (4 - len(want)):
            raise ValueError(f"{path}: {name} has shape {dims}, expected {want}")
        tensors[name] = values.astype(dtype).reshape(want)
    missing = sorted(set(shapes) - set(tensors))
    if missing:
        raise ValueError(f"{path}: missing {len(missing)} tensors, first {missing[0]}")
    return stems, tensors


# --------------------------------------------------------------------------
# Elementary operations


def gelu(v):
    return 0.5 * v * (1.0 + scipy.special.erf(v / np.sqrt(2.0)))


def sigmoid(v):
    return 1.0 / (1.0 + np.exp(-v))


def glu(x, axis):
    # Views of the two halves: copying them first costs time and changes no value.
    n = x.shape[axis] // 2
    first = [slice(None)] * x.ndim
    second = [slice(None)] * x.ndim
    first[axis] = slice(0, n)
    second[axis] = slice(n, 2 * n)
    return x[tuple(first)] * sigmoid(x[tuple(second)])


# Counts are converted to the array's own type before dividing: NumPy would
# otherwise promote a float32 array divided by a large Python int to float64.


def unbiased_var(x, axis, mean):
    n = int(np.prod([x.shape[a] for a in np.atleast_1d(axis)]))
    divisor = n if fault("layer_norm_biased") else n - 1
    return ((x - mean) ** 2).sum(axis=axis, keepdims=True) / x.dtype.type(divisor)


def group_norm_rows(y, weight, bias):
    """One group per row of (N, C, T): statistics over all C*T values of a row."""
    m = y.mean(axis=(1, 2), keepdims=True)
    v = ((y - m) ** 2).sum(axis=(1, 2), keepdims=True) / y.dtype.type(y.shape[1] * y.shape[2] - 1)
    return (y - m) / np.sqrt(v + EPS) * weight[None, :, None] + bias[None, :, None]


def layer_norm_tokens(x, weight, bias):
    """Per token (row of an (L, E) matrix) over its E features."""
    m = x.mean(axis=1, keepdims=True)
    v = unbiased_var(x, 1, m)
    return (x - m) / np.sqrt(v + EPS) * weight[None, :] + bias[None, :]


def sequence_norm(x, weight, bias):
    """One group over the whole (L, E) sequence, per-feature weight and bias."""
    if fault("norm_out_per_token"):
        return layer_norm_tokens(x, weight, bias)
    m = x.mean()
    v = ((x - m) ** 2).sum() / x.dtype.type(x.size - 1)
    return (x - m) / np.sqrt(v + EPS) * weight[None, :] + bias[None, :]


def normalise_branch(x):
    """Whole-tensor standardisation; returns (normalised, mean, std)."""
    mean = x.mean()
    std = np.sqrt(((x - mean) ** 2).sum() / x.dtype.type(x.size - 1))
    return (x - mean) / (std + EPS), mean, std


# --------------------------------------------------------------------------
# Convolutions. Arrays are (channels, positions, batch) unless stated.


def conv_k8_s4(x, w, b, out_len, lead):
    """8 taps, stride 4, `lead` zeros before the input and zeros after it."""
    c_in, length, batch = x.shape
    need = 4 * (out_len - 1) + 8
    xp = np.zeros((c_in, need, batch), dtype=x.dtype)
    xp[:, lead:lead + length] = x[:, :need - lead]
    out = np.zeros((w.shape[0], out_len, batch), dtype=x.dtype)
    for k in range(8):
        out += np.tensordot(w[:, :, k], xp[:, k:k + 4 * (out_len - 1) + 1:4, :], axes=1)
    return out + b[:, None, None]


def conv_tr_k8_s4(x, v, b):
    """Transposed convolution, 8 taps, stride 4, no padding: (C, L, B) -> (O, 4L + 4, B)."""
    c_in, length, batch = x.shape
    z = np.zeros((v.shape[1], 4 * length + 4, batch), dtype=x.dtype)
    for j in range(8):
        z[:, j:j + 4 * length:4, :] += np.tensordot(v[:, :, j].T, x, axes=1)
    return z + b[:, None, None]


def conv_taps_rows(y, w, b, dilation):
    """Per-row convolution along time of (N, C, T) with K taps centred, zero padding."""
    n, c, t = y.shape
    k_taps = w.shape[2]
    half = (k_taps - 1) // 2 * dilation
    yp = np.zeros((n, c, t + 2 * half), dtype=y.dtype)
    yp[:, :, half:half + t] = y
    out = np.zeros((n, w.shape[0], t), dtype=y.dtype)
    for k in range(k_taps):
        out += np.einsum("oc,nct->not", w[:, :, k], yp[:, :, k * dilation:k * dilation + t], optimize=True)
    return out + b[None, :, None]


def pointwise_rows(y, w, b):
    return np.einsum("oc,nct->not", w[:, :, 0], y, optimize=True) + b[None, :, None]


def conv3x3(x, w, b):
    """(C, F, T) -> (O, F, T), 3x3 kernel (O, C, freq tap, frame tap), padding 1."""
    c, f, t = x.shape
    xp = np.zeros((c, f + 2, t + 2), dtype=x.dtype)
    xp[:, 1:1 + f, 1:1 + t] = x
    out = np.zeros((w.shape[0], f, t), dtype=x.dtype)
    for a in range(3):
        for bb in range(3):
            out += np.tensordot(w[:, :, a, bb], xp[:, a:a + f, bb:bb + t], axes=1)
    return out + b[:, None, None]


# --------------------------------------------------------------------------
# Residual branch


def dconv_branch(wts, prefix, y):
    """Two residual sub-layers on (N, C, T); prefix like 'encoder.2'."""
    for j in range(2):
        p = f"{prefix}.dconv.layers.{j}"
        dilation = 1 if (j == 0 or fault("dconv_dilation_1")) else 2
        h = conv_taps_rows(y, wts[p + ".0.weight"], wts[p + ".0.bias"], dilation)
        h = gelu(group_norm_rows(h, wts[p + ".1.weight"], wts[p + ".1.bias"]))
        h = pointwise_rows(h, wts[p + ".3.weight"], wts[p + ".3.bias"])
        h = group_norm_rows(h, wts[p + ".4.weight"], wts[p + ".4.bias"])
        h = glu(h, axis=1) * wts[p + ".6.scale"][None, :, None]
        y = y + h
    return y


# --------------------------------------------------------------------------
# Encoders and decoders


def freq_encoder(wts, i, u):
    """(C_in, F, T) -> (C_out, F/4, T)."""
    p = f"encoder.{i}"
    w = wts[p + ".conv.weight"]
    if fault("freq_conv_taps_flipped"):
        w = w[:, :, ::-1]
    h = gelu(conv_k8_s4(u, w, wts[p + ".conv.bias"], u.shape[1] // 4, lead=2))
    h = dconv_branch(wts, p, h.transpose(1, 0, 2)).transpose(1, 0, 2)
    r = np.tensordot(wts[p + ".rewrite.weight"][:, :, 0], h, axes=1) + wts[p + ".rewrite.bias"][:, None, None]
    return glu(r, axis=0)


def time_encoder(wts, i, u):
    """(1, C_in, L) -> (1, C_out, L_out)."""
    p = f"tencoder.{i}"
    x = u[0][:, :, None]
    out_len = int(np.ceil((x.shape[1] - 4) / 4)) + 1
    assert out_len == TIME_LENGTHS[i]
    lead = 3 if fault("time_pad_3") else 2
    h = gelu(conv_k8_s4(x, wts[p + ".conv.weight"], wts[p + ".conv.bias"], out_len, lead))
    h = dconv_branch(wts, p, h[:, :, 0][None])[0]
    r = wts[p + ".rewrite.weight"][:, :, 0] @ h + wts[p + ".rewrite.bias"][:, None]
    return glu(r, axis=0)[None]


def decoder_trim_start():
    return 3 if fault("decoder_trim_3") else 2


def freq_decoder(wts, i, inp, skip):
    """(C, F, T) + skip -> (C', 4F, T)."""
    p = f"decoder.{i}"
    x = inp + skip
    x = glu(conv3x3(x, wts[p + ".rewrite.weight"], wts[p + ".rewrite.bias"]), axis=0)
    x = dconv_branch(wts, p, x.transpose(1, 0, 2)).transpose(1, 0, 2)
    z = conv_tr_k8_s4(x, wts[p + ".conv_tr.weight"][:, :, :, 0], wts[p + ".conv_tr.bias"])
    if i < 3:
        z = gelu(z)
    start = decoder_trim_start()
    return z[:, start:start + 4 * x.shape[1]]


def time_decoder(wts, i, inp, skip):
    """(1, C, L) + skip -> (1, C', L_out)."""
    p = f"tdecoder.{i}"
    x = (inp + skip)
    x = conv_taps_rows(x, wts[p + ".rewrite.weight"], wts[p + ".rewrite.bias"], 1)
    x = glu(x, axis=1)
    x = dconv_branch(wts, p, x)
    v = wts[p + ".conv_tr.weight"]
    if fault("conv_tr_taps_flipped"):
        v = v[:, :, ::-1]
    z = conv_tr_k8_s4(x[0][:, :, None], v, wts[p + ".conv_tr.bias"])[:, :, 0]
    if i < 3:
        z = gelu(z)
    out_len = TIME_LENGTHS[2 - i] if i < 3 else CHUNK
    start = decoder_trim_start()
    return z[None, :, start:start + out_len]


# --------------------------------------------------------------------------
# Cross-transformer


def pos_embed_2d(channels, height, width, period, dtype):
    """(channels, height, width): first half encodes the column, second the row."""
    half, quarter = channels // 2, channels // 4
    ramp = np.arange(quarter, dtype=np.float64) * 2.0
    div = np.exp(ramp * (-np.log(period) / half))
    out = np.zeros((channels, height, width), dtype=np.float64)
    cols = np.arange(width)[None, :] * div[:, None]  # (quarter, width)
    rows = np.arange(height)[None, :] * div[:, None]  # (quarter, height)
    col_half, row_half = (slice(half, None), slice(0, half)) if fault("pos_embed_axes_swapped") else \
        (slice(0, half), slice(half, None))
    out[col_half][0::2] = np.sin(cols)[:, None, :]
    out[col_half][1::2] = np.cos(cols)[:, None, :]
    out[row_half][0::2] = np.sin(rows)[:, :, None]
    out[row_half][1::2] = np.cos(rows)[:, :, None]
    return out.astype(dtype)


def pos_embed_1d(length, channels, period, dtype):
    """(length, channels): cosines in the first half, sines in the second."""
    n = channels // 2
    e = np.arange(n, dtype=np.float64) / (n - 1)
    angle = np.arange(length, dtype=np.float64)[:, None] / period ** e[None, :]
    return np.concatenate([np.cos(angle), np.sin(angle)], axis=1).astype(dtype)


def freq_to_tokens(x):
    """(C, R, T) -> (T*R, C) with token t*R + f (frame-major)."""
    c, r, t = x.shape
    return x.transpose(2, 1, 0).reshape(t * r, c)


def tokens_to_freq(tokens, r, t):
    c = tokens.shape[1]
    if fault("tokens_back_row_major"):
        return tokens.reshape(r, t, c).transpose(2, 0, 1)
    return tokens.reshape(t, r, c).transpose(2, 1, 0)


def transformer_layer(wts, p, q, kv, self_attention):
    """One pre-normalised layer on token matrices q (Lq, E) and kv (Lkv, E)."""
    attn = "self_attn" if self_attention else "cross_attn"
    e = q.shape[1]
    heads = 8
    d = e // heads
    nq = layer_norm_tokens(q, wts[p + ".norm1.weight"], wts[p + ".norm1.bias"])
    nkv = nq if self_attention else layer_norm_tokens(kv, wts[p + ".norm2.weight"], wts[p + ".norm2.bias"])
    w_in = wts[f"{p}.{attn}.in_proj_weight"]
    b_in = wts[f"{p}.{attn}.in_proj_bias"]
    big_q = nq @ w_in[:e].T + b_in[:e]
    big_k = nkv @ w_in[e:2 * e].T + b_in[e:2 * e]
    big_v = nkv @ w_in[2 * e:].T + b_in[2 * e:]
    concat = np.empty_like(big_q)
    for h in range(heads):
        cols = slice(h * d, (h + 1) * d)
        s = (big_q[:, cols] @ big_k[:, cols].T) / np.sqrt(d)
        s = np.exp(s - s.max(axis=1, keepdims=True))
        s /= s.sum(axis=1, keepdims=True)
        concat[:, cols] = s @ big_v[:, cols]
    w_out = wts[f"{p}.{attn}.out_proj.weight"]
    if fault("out_proj_transposed"):
        w_out = w_out.T
    a = concat @ w_out.T + wts[f"{p}.{attn}.out_proj.bias"]
    q = q + wts[p + ".gamma_1.scale"] * a
    ff_norm = "norm2" if self_attention else "norm3"
    f = layer_norm_tokens(q, wts[f"{p}.{ff_norm}.weight"], wts[f"{p}.{ff_norm}.bias"])
    f = gelu(f @ wts[p + ".linear1.weight"].T + wts[p + ".linear1.bias"])
    f = f @ wts[p + ".linear2.weight"].T + wts[p + ".linear2.bias"]
    q = q + wts[p + ".gamma_2.scale"] * f
    return sequence_norm(q, wts[p + ".norm_out.weight"], wts[p + ".norm_out.bias"])


def crosstransformer(wts, x, xt):
    """x (C, R, T) and xt (1, C, L) -> the same shapes after the five layer pairs."""
    c, r, t = x.shape
    pos2 = freq_to_tokens(pos_embed_2d(c, r, t, 10000.0, x.dtype))
    freq = layer_norm_tokens(freq_to_tokens(x), wts["crosstransformer.norm_in.weight"],
                             wts["crosstransformer.norm_in.bias"]) + pos2
    length = xt.shape[2]
    pos1 = pos_embed_1d(length, c, 10000.0, x.dtype)
    tim = layer_norm_tokens(xt[0].T, wts["crosstransformer.norm_in_t.weight"],
                            wts["crosstransformer.norm_in_t.bias"]) + pos1
    for j in range(5):
        pf = f"crosstransformer.layers.{j}"
        pt = f"crosstransformer.layers_t.{j}"
        if j % 2 == 0:
            freq = transformer_layer(wts, pf, freq, freq, True)
            tim = transformer_layer(wts, pt, tim, tim, True)
        else:
            previous = freq
            freq = transformer_layer(wts, pf, freq, tim, False)
            tim = transformer_layer(wts, pt, tim, previous, False)
    return tokens_to_freq(freq, r, t), tim.T[None]


def channel_sampler(wts, name, x):
    """1x1 convolution over axis 0 of (C, ...)."""
    w = wts[name + ".weight"][:, :, 0]
    b = wts[name + ".bias"]
    return np.tensordot(w, x, axes=1) + b.reshape((-1,) + (1,) * (x.ndim - 1))


# --------------------------------------------------------------------------
# STFT


def hann_window(dtype):
    i = np.arange(NFFT, dtype=np.float64)
    return (0.5 * (1.0 - np.cos(2.0 * np.pi * i / NFFT))).astype(dtype)


def window_square_sum(window, frames):
    total = np.zeros((frames - 1) * HOP + NFFT, dtype=window.dtype)
    sq = window * window
    for f in range(frames):
        total[f * HOP:f * HOP + NFFT] += sq
    return total


def stft(wave):
    """(2, N) -> complex (2, 2049, N // 1024 + 1), mirrored ends repeating the edge sample."""
    n = wave.shape[1]
    frames = n // HOP + 1
    pad = NFFT // 2
    padded = np.concatenate([wave[:, :pad][:, ::-1], wave, wave[:, -pad:][:, ::-1]], axis=1)
    idx = np.arange(frames)[:, None] * HOP + np.arange(NFFT)[None, :]
    windowed = padded[:, idx] * hann_window(wave.dtype)  # (2, frames, 4096)
    spectrum = scipy.fft.rfft(windowed, axis=2) / np.sqrt(NFFT)
    return spectrum.transpose(0, 2, 1)


def istft(spectrum, n):
    """complex (2, 2049, F) -> (2, n), overlap-add divided by the window-square sum."""
    frames = spectrum.shape[2]
    spectrum = spectrum.copy()
    spectrum[:, 0, :] = spectrum[:, 0, :].real
    spectrum[:, -1, :] = spectrum[:, -1, :].real
    # irfft divides by 4096; together with the factor sqrt(4096) this undoes stft's scaling.
    blocks = scipy.fft.irfft(spectrum.transpose(0, 2, 1) * np.sqrt(NFFT), n=NFFT, axis=2)
    window = hann_window(blocks.dtype)
    wss = window_square_sum(window, frames)
    total = np.zeros((2, (frames + 3) * HOP), dtype=blocks.dtype)
    contrib = (blocks * window).reshape(2, frames, 4, HOP)
    for q in range(4):
        total[:, q * HOP:(q + frames) * HOP] += contrib[:, :, q, :].reshape(2, frames * HOP)
    total /= (wss + 1e-8)
    return total[:, NFFT // 2:NFFT // 2 + n]


def mirror_margins(mix):
    """(2, L) -> (2, L + 1536 + 1620) with mirrored margins repeating the edge sample."""
    skip = 1 if fault("mirror_skips_edge") else 0
    left = mix[:, skip:PAD_LEFT + skip][:, ::-1]
    right = mix[:, mix.shape[1] - PAD_RIGHT - skip:mix.shape[1] - skip][:, ::-1]
    return np.concatenate([left, mix, right], axis=1)


# --------------------------------------------------------------------------
# One chunk


def infer_chunk(wts, stems, mix, emit):
    """Runs the network on mix (2, CHUNK); emit(name, array) receives every stage."""
    dtype = mix.dtype
    padded_mix = mirror_margins(mix)
    spectrum = stft(padded_mix)
    assert padded_mix.shape[1] == 347_136 and spectrum.shape[2] == 340
    z = spectrum[:, :, 2:2 + FRAMES]
    x = np.empty((4, 2048, FRAMES), dtype=dtype)
    x[0::2] = z[:, :2048].real
    x[1::2] = -z[:, :2048].imag if fault("imag_sign") else z[:, :2048].imag
    x, freq_mean, freq_std = normalise_branch(x)
    emit("x", x)
    time_in, time_mean, time_std = normalise_branch(mix[None])
    emit("time_input", time_in)

    freq_skips, time_skips = [], []
    f_cur, t_cur = x, time_in
    for i in range(4):
        t_cur = time_encoder(wts, i, t_cur)
        f_cur = freq_encoder(wts, i, f_cur)
        if i == 0:
            factor = 1.0 if fault("embedding_once") else 2.0
            f_cur = f_cur + factor * wts["freq_emb.embedding.weight"].T[:, :, None]
        emit(f"freq_enc_{i}", f_cur)
        emit(f"time_enc_{i}", t_cur)
        freq_skips.append(f_cur)
        time_skips.append(t_cur)

    if stems == 4:
        f_up = channel_sampler(wts, "channel_upsampler", f_cur)
        t_up = channel_sampler(wts, "channel_upsampler_t", t_cur[0])[None]
        f_up, t_up = crosstransformer(wts, f_up, t_up)
        f_cur = channel_sampler(wts, "channel_downsampler", f_up)
        t_cur = channel_sampler(wts, "channel_downsampler_t", t_up[0])[None]
    else:
        f_cur, t_cur = crosstransformer(wts, f_cur, t_cur)
    emit("xfm_freq", f_cur)
    emit("xfm_time", t_cur)

    for i in range(4):
        f_cur = freq_decoder(wts, i, f_cur, freq_skips[3 - i])
        t_cur = time_decoder(wts, i, t_cur, time_skips[3 - i])
        if i < 3:
            emit(f"freq_dec_{i}", f_cur)
            emit(f"time_dec_{i}", t_cur)
    emit("freq_output", f_cur)
    emit("time_output", t_cur)

    y = freq_std * f_cur.reshape(stems, 4, 2048, FRAMES) + freq_mean
    targets = np.empty((stems, 2, CHUNK), dtype=dtype)
    for s in range(stems):
        zs = np.zeros((2, 2049, FRAMES + 4), dtype=spectrum.dtype)
        zs[:, :2048, 2:2 + FRAMES] = y[s, 0::2] + 1j * y[s, 1::2]
        wave = istft(zs, padded_mix.shape[1])
        targets[s] = wave[:, PAD_LEFT:PAD_LEFT + CHUNK] + (time_std * t_cur[0, 2 * s:2 * s + 2] + time_mean)
    emit("targets", targets)
    return targets


def run(weights_path, input_path, out_dir, dtype=np.float64, faults=(), on_stage=None):
    """Writes every stage to out_dir; on_stage(name, array), when given, sees each one
    after it is written and may end the run early by raising."""
    unknown = set(faults) - set(FAULTS)
    if unknown:
        raise ValueError(f"unknown fault(s): {', '.join(sorted(unknown))}")
    _active_faults.clear()
    _active_faults.update(faults)
    try:
        stems, wts = read_weights(weights_path, dtype)
        mix = np.load(input_path).astype(dtype)
        if mix.shape != (2, CHUNK):
            raise ValueError(f"{input_path}: expected shape (2, {CHUNK}), got {mix.shape}")
        os.makedirs(out_dir, exist_ok=True)

        def emit(name, a):
            np.save(os.path.join(out_dir, name + ".npy"), a)
            if on_stage is not None:
                on_stage(name, a)

        infer_chunk(wts, stems, mix, emit)
    finally:
        _active_faults.clear()
    return stems


def main(argv=None):
    parser = argparse.ArgumentParser(description="Reference forward pass of one chunk")
    parser.add_argument("--weights", required=True)
    parser.add_argument("--input", required=True, help="mix.npy, float32 (2, 343980)")
    parser.add_argument("--out", required=True, help="folder for the stage files")
    parser.add_argument("--dtype", choices=("float64", "float32"), default="float64")
    parser.add_argument("--fault", action="append", default=[], choices=sorted(FAULTS))
    args = parser.parse_args(argv)
    run(args.weights, args.input, args.out, np.dtype(args.dtype).type, args.fault)
    return 0


if __name__ == "__main__":
    sys.exit(main())
