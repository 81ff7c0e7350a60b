#!/usr/bin/python3
"""Checks of the reference's building blocks against direct forms and known values.

Run: /usr/bin/python3 -m unittest test_reference (from this folder), or through CTest.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import reference as R

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools", "demucs-weights", "generate.py"))


class StftTest(unittest.TestCase):
    def test_window_is_periodic_hann(self):
        w = R.hann_window(np.float64)
        self.assertEqual(w[0], 0.0)
        self.assertAlmostEqual(w[1024], 0.5)
        self.assertAlmostEqual(w[2048], 1.0)
        self.assertGreater(w[4095], 0.0)

    def test_window_square_sum_values(self):
        wss = R.window_square_sum(R.hann_window(np.float64), 340)
        self.assertEqual(wss.size, 351_232)
        self.assertEqual(wss[0], 0.0)
        self.assertAlmostEqual(wss[2048], 1.25)
        np.testing.assert_allclose(wss[3072:348_160], 1.5, rtol=1e-12)

    def test_round_trip_gives_the_signal_back(self):
        rng = np.random.default_rng(3)
        wave = rng.standard_normal((2, 5 * 1024 + 300))
        spectrum = R.stft(wave)
        self.assertEqual(spectrum.shape, (2, 2049, wave.shape[1] // 1024 + 1))
        np.testing.assert_allclose(R.istft(spectrum, wave.shape[1]), wave, atol=1e-10)

    def test_constant_signal_bins(self):
        spectrum = R.stft(np.full((2, 8192), 0.5))
        np.testing.assert_allclose(spectrum[:, 0, :], 32 * 0.5, atol=1e-9)
        np.testing.assert_allclose(spectrum[:, 1, :], -16 * 0.5, atol=1e-9)
        np.testing.assert_allclose(spectrum[:, 2:, :], 0, atol=1e-9)

    def test_istft_ignores_imaginary_parts_of_edge_bins(self):
        rng = np.random.default_rng(4)
        spectrum = R.stft(rng.standard_normal((2, 4096)))
        changed = spectrum.copy()
        changed[:, 0, :] += 3j
        changed[:, 2048, :] -= 2j
        np.testing.assert_array_equal(R.istft(spectrum, 4096), R.istft(changed, 4096))

    def test_margins_repeat_the_edge_sample(self):
        mix = np.arange(R.CHUNK, dtype=np.float64)[None].repeat(2, axis=0)
        padded = R.mirror_margins(mix)
        self.assertEqual(padded.shape, (2, 347_136))
        np.testing.assert_array_equal(padded[0, 1533:1539], [2, 1, 0, 0, 1, 2])
        self.assertEqual(padded[0, 345_515], padded[0, 345_516])
        self.assertEqual(padded[0, 345_516], R.CHUNK - 1)


class ConvolutionTest(unittest.TestCase):
    """Each vectorised convolution against the nested-loop form of its definition."""

    rng = np.random.default_rng(5)

    def test_stride4_convolution(self):
        x = self.rng.standard_normal((3, 19, 2))
        w = self.rng.standard_normal((4, 3, 8))
        b = self.rng.standard_normal(4)
        out_len = int(np.ceil((19 - 4) / 4)) + 1
        got = R.conv_k8_s4(x, w, b, out_len, lead=2)
        want = np.zeros((4, out_len, 2))
        for o in range(4):
            for t in range(out_len):
                for n in range(2):
                    acc = b[o]
                    for c in range(3):
                        for k in range(8):
                            s = 4 * t + k - 2
                            if 0 <= s < 19:
                                acc += w[o, c, k] * x[c, s, n]
                    want[o, t, n] = acc
        np.testing.assert_allclose(got, want, atol=1e-12)

    def test_transposed_convolution(self):
        x = self.rng.standard_normal((3, 5, 2))
        v = self.rng.standard_normal((3, 4, 8))
        b = self.rng.standard_normal(4)
        got = R.conv_tr_k8_s4(x, v, b)
        want = np.zeros((4, 24, 2)) + b[:, None, None]
        for c in range(3):
            for k in range(5):
                for j in range(8):
                    want[:, 4 * k + j, :] += v[c, :, j][:, None] * x[c, k, :][None, :]
        np.testing.assert_allclose(got, want, atol=1e-12)

    def test_dilated_row_convolution(self):
        y = self.rng.standard_normal((2, 3, 7))
        w = self.rng.standard_normal((4, 3, 3))
        b = self.rng.standard_normal(4)
        for dilation in (1, 2):
            got = R.conv_taps_rows(y, w, b, dilation)
            want = np.zeros((2, 4, 7))
            for n in range(2):
                for o in range(4):
                    for t in range(7):
                        acc = b[o]
                        for c in range(3):
                            for k in range(3):
                                s = t + dilation * (k - 1)
                                if 0 <= s < 7:
                                    acc += w[o, c, k] * y[n, c, s]
                        want[n, o, t] = acc
            np.testing.assert_allclose(got, want, atol=1e-12)

    def test_3x3_convolution(self):
        x = self.rng.standard_normal((2, 4, 5))
        w = self.rng.standard_normal((3, 2, 3, 3))
        b = self.rng.standard_normal(3)
        got = R.conv3x3(x, w, b)
        want = np.zeros((3, 4, 5))
        for o in range(3):
            for f in range(4):
                for t in range(5):
                    acc = b[o]
                    for c in range(2):
                        for a in range(3):
                            for bb in range(3):
                                ff, tt = f + a - 1, t + bb - 1
                                if 0 <= ff < 4 and 0 <= tt < 5:
                                    acc += w[o, c, a, bb] * x[c, ff, tt]
                    want[o, f, t] = acc
        np.testing.assert_allclose(got, want, atol=1e-12)


class NormAndActivationTest(unittest.TestCase):
    def test_gelu_is_the_error_function_form(self):
        np.testing.assert_allclose(R.gelu(np.array([1.0, -1.0, 0.0])), [0.8413447, -0.1586553, 0.0], atol=1e-7)

    def test_layer_norm_uses_n_minus_one(self):
        got = R.layer_norm_tokens(np.array([[1.0, 3.0]]), np.ones(2), np.zeros(2))
        np.testing.assert_allclose(got, [[-0.70710, 0.70710]], atol=1e-4)

    def test_group_norm_over_a_whole_row(self):
        y = np.array([[[1.0, 3.0], [2.0, 4.0]]])  # values 1, 2, 3, 4 over (C=2, T=2)
        got = R.group_norm_rows(y, np.ones(2), np.zeros(2))
        np.testing.assert_allclose(np.sort(got.ravel()), [-1.1619, -0.3873, 0.3873, 1.1619], atol=1e-4)

    def test_glu_gates_with_the_second_half(self):
        x = np.arange(24, dtype=np.float64).reshape(4, 3, 2) / 10
        got = R.glu(x, axis=0)
        np.testing.assert_allclose(got, x[:2] / (1 + np.exp(-x[2:])))

    def test_sequence_norm_is_one_group_over_all_tokens(self):
        rng = np.random.default_rng(6)
        x = rng.standard_normal((5, 4)) + np.arange(5)[:, None]
        got = R.sequence_norm(x, np.ones(4), np.zeros(4))
        self.assertAlmostEqual(got.mean(), 0.0)
        self.assertAlmostEqual(((got - got.mean()) ** 2).sum() / (x.size - 1), 1.0, places=4)
        self.assertGreater(abs(got[0].mean() - got[4].mean()), 1.0)  # per-token means survive


class PositionCodeTest(unittest.TestCase):
    def test_2d_code_with_four_channels(self):
        p = R.pos_embed_2d(4, 3, 5, 10000.0, np.float64)
        w, h = np.arange(5), np.arange(3)
        np.testing.assert_allclose(p[0], np.broadcast_to(np.sin(w), (3, 5)))
        np.testing.assert_allclose(p[1], np.broadcast_to(np.cos(w), (3, 5)))
        np.testing.assert_allclose(p[2], np.broadcast_to(np.sin(h)[:, None], (3, 5)))
        np.testing.assert_allclose(p[3], np.broadcast_to(np.cos(h)[:, None], (3, 5)))

    def test_2d_code_frequency_table(self):
        p = R.pos_embed_2d(512, 8, 336, 10000.0, np.float64)
        self.assertAlmostEqual(np.arcsin(p[2, 0, 1]), 0.93057, places=4)
        self.assertAlmostEqual(np.arcsin(p[4, 0, 1]), 0.86596, places=4)

    def test_1d_code(self):
        p = R.pos_embed_1d(7, 512, 10000.0, np.float64)
        t = np.arange(7)
        np.testing.assert_allclose(p[:, 0], np.cos(t))
        np.testing.assert_allclose(p[:, 256], np.sin(t))
        np.testing.assert_allclose(p[:, 255], np.cos(t / 10000.0))

    def test_frequency_tokens_are_frame_major(self):
        x = np.arange(2 * 2 * 3, dtype=np.float64).reshape(2, 2, 3)  # (C, R=2, T=3)
        tokens = R.freq_to_tokens(x)
        order = [(0, 0), (1, 0), (0, 1), (1, 1), (0, 2), (1, 2)]  # (row, frame)
        for i, (f, t) in enumerate(order):
            np.testing.assert_array_equal(tokens[i], x[:, f, t])
        np.testing.assert_array_equal(R.tokens_to_freq(tokens, 2, 3), x)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class AgreementTest(unittest.TestCase):
    def test_signal_to_difference_in_decibels(self):
        import compare
        ref = np.array([[3.0, -4.0], [0.0, 0.0]])
        cases = [
            ("one part in a thousand of the amplitude", ref * 1.001, 60.0),
            ("one part in ten thousand", ref * (1 - 1e-4), 80.0),
            ("identical", ref.copy(), float("inf")),
            ("not finite", np.array([[np.nan, 0.0], [0.0, 0.0]]), float("-inf")),
        ]
        for name, test, want in cases:
            with self.subTest(name):
                got = compare.agreement_db(ref, test)
                if np.isfinite(want):
                    self.assertAlmostEqual(got, want, places=6)
                else:
                    self.assertEqual(got, want)

    def test_stems_below_the_bound_fail_the_comparison(self):
        import compare
        with tempfile.TemporaryDirectory() as work:
            ref_dir, test_dir = os.path.join(work, "ref"), os.path.join(work, "test")
            os.makedirs(ref_dir)
            os.makedirs(test_dir)
            rng = np.random.default_rng(3)
            targets = rng.standard_normal((4, 2, 343980)).astype(np.float32)
            np.save(os.path.join(ref_dir, "targets.npy"), targets)
            loose = {name: {"rms": 1.0, "max": 1e9} for name in compare.stage_names(4)}
            for scale, failing in ((1 + 1e-5, False), (1 + 3e-4, True)):
                np.save(os.path.join(test_dir, "targets.npy"), targets * np.float32(scale))
                with open(os.devnull, "w") as quiet:
                    failures = compare.compare_dirs(ref_dir, test_dir, 4, loose, out=quiet)
                self.assertEqual("agreement" in failures, failing, scale)


class WeightFileTest(unittest.TestCase):
    def generate(self, stems, *extra):
        path = os.path.join(self.tmp.name, f"w{stems}{''.join(extra)}.bin")
        subprocess.run([sys.executable, GENERATOR, "--stems", str(stems), "--seed", "3", "--out", path, *extra],
                       check=True, stdout=subprocess.DEVNULL)
        return path

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_generated_files_hold_every_tensor(self):
        for stems, count in ((4, 533), (6, 525)):
            got_stems, tensors = R.read_weights(self.generate(stems), np.float32)
            self.assertEqual(got_stems, stems)
            self.assertEqual(len(tensors), count)
            self.assertEqual(tensors["decoder.3.conv_tr.weight"].shape, (48, 4 * stems, 8, 1))
            self.assertEqual(tensors["tdecoder.3.conv_tr.weight"].shape, (48, 2 * stems, 8))

    def test_generation_is_deterministic_and_limit_gives_a_prefix(self):
        full = read_bytes(self.generate(4))
        self.assertEqual(full, read_bytes(self.generate(4)))
        part = read_bytes(self.generate(4, "--limit", "3"))
        self.assertTrue(full.startswith(part))
        self.assertLess(len(part), len(full))

    def test_record_layout(self):
        data = read_bytes(self.generate(4))
        self.assertEqual(data[:4], bytes([0x34, 0x63, 0x6D, 0x64]))
        n_dims, name_len = struct.unpack_from("<ii", data, 4)
        dims = struct.unpack_from(f"<{n_dims}i", data, 12)
        name = data[12 + 4 * n_dims:12 + 4 * n_dims + name_len].decode()
        self.assertEqual((name, dims), ("encoder.0.conv.weight", (48, 4, 8)))
        first = np.frombuffer(data, "<f2", 1, 12 + 4 * n_dims + name_len)[0]
        _, tensors = R.read_weights(self.generate(4), np.float64)
        self.assertEqual(tensors[name][0, 0, 0], np.float64(first))  # row-major: [0][0][0] first


if __name__ == "__main__":
    unittest.main()
