#!/usr/bin/env python3
"""Writes a synthetic song as a 44,100 Hz 16-bit stereo WAV: kick, hats, bass and chords.

    make_track.py SECONDS OUT.wav
"""
import sys
import wave

import numpy as np

RATE = 44100


def track(seconds: float) -> np.ndarray:
    t = np.arange(int(seconds * RATE)) / RATE
    beat = (t % 0.5) / 0.5
    kick = np.sin(2 * np.pi * 55 * t * (1 + 2 * np.exp(-beat * 40))) * np.exp(-beat * 12)
    hats = np.random.default_rng(5).normal(0, 1, t.size) * np.exp(-((t + 0.25) % 0.5) * 60) * 0.2
    bar = (t // 2).astype(int) % 4
    root = np.array([55.0, 65.41, 49.0, 73.42])[bar]
    bass = 0.4 * np.sin(2 * np.pi * root * t)
    chord = sum(np.sin(2 * np.pi * root * 4 * ratio * t + phase) for ratio, phase in ((1, 0), (1.26, 1), (1.5, 2)))
    left = 0.35 * kick + hats + 0.5 * bass + 0.12 * chord
    right = 0.35 * kick + 0.6 * hats + 0.5 * bass + 0.08 * chord
    return np.clip(np.stack([left, right], axis=1) * 0.6, -1, 1)


def main() -> None:
    seconds, out = float(sys.argv[1]), sys.argv[2]
    samples = (track(seconds) * 32767).astype("<i2")
    with wave.open(out, "wb") as wav:
        wav.setnchannels(2)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(samples.tobytes())


if __name__ == "__main__":
    main()
