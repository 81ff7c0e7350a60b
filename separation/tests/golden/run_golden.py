#!/usr/bin/python3
"""Golden test driver: one seeded chunk through the engine and through the reference.

    run_golden.py --stems 4|6 --work DIR --stage-dump EXE          compare the engine
    run_golden.py --stems 4|6 --work DIR --self-test [--fault N]   check the comparison
    run_golden.py --stems 4|6 --work DIR --calibrate               refresh tolerances.json
    run_golden.py --stems 4|6 --work DIR --prepare                 only make the inputs and reference

Generates the full-size random weights and the input chunk into DIR (reused
while the generator, the seeds and the reference stay the same), runs
`EXE --weights W --input mix.npy --out DIR/engine`, runs the float64 reference
into DIR/reference and compares the two stage by stage.
"""

import argparse
import hashlib
import os
import subprocess
import sys

import numpy as np

import compare
import reference

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools", "demucs-weights", "generate.py"))
WEIGHT_SEED = 1
INPUT_SEED = 7


def make_mix(path, seed):
    """A stereo chunk with tones, a decaying click train and noise, float32 (2, 343980)."""
    rng = np.random.default_rng(seed)
    t = np.arange(reference.CHUNK) / 44100.0
    mix = np.zeros((2, reference.CHUNK))
    for c in range(2):
        for freq in rng.uniform(50.0, 5000.0, 6):
            mix[c] += rng.uniform(0.02, 0.1) * np.sin(2 * np.pi * freq * t + rng.uniform(0, 2 * np.pi))
        clicks = np.zeros(reference.CHUNK)
        clicks[::11025] = 0.5
        mix[c] += np.convolve(clicks, np.exp(-np.arange(2000) / 300.0))[:reference.CHUNK]
        mix[c] += 0.05 * rng.standard_normal(reference.CHUNK)
    np.save(path, mix.astype(np.float32))


def file_digest(*paths):
    h = hashlib.sha256()
    for p in paths:
        with open(p, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def up_to_date(stamp_path, stamp):
    return os.path.exists(stamp_path) and open(stamp_path).read() == stamp


def prepare_inputs(work, stems):
    """Weights and mix in `work`, regenerated only when their recipe changed."""
    os.makedirs(work, exist_ok=True)
    weights = os.path.join(work, f"weights-{stems}.bin")
    mix = os.path.join(work, "mix.npy")
    stamp_path = os.path.join(work, "inputs.stamp")
    stamp = f"{file_digest(GENERATOR, __file__)} {stems} {WEIGHT_SEED} {INPUT_SEED}"
    if not (up_to_date(stamp_path, stamp) and os.path.exists(weights) and os.path.exists(mix)):
        subprocess.run([sys.executable, GENERATOR, "--stems", str(stems), "--seed", str(WEIGHT_SEED),
                        "--out", weights], check=True)
        make_mix(mix, INPUT_SEED)
        with open(stamp_path, "w") as f:
            f.write(stamp)
    return weights, mix


def prepare_reference(work, weights, mix):
    ref_dir = os.path.join(work, "reference")
    stamp_path = os.path.join(work, "reference.stamp")
    stamp = file_digest(os.path.join(HERE, "reference.py"), weights, mix)
    if not up_to_date(stamp_path, stamp):
        print("running the float64 reference ...", flush=True)
        reference.run(weights, mix, ref_dir, np.float64)
        with open(stamp_path, "w") as f:
            f.write(stamp)
    return ref_dir


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stems", type=int, choices=(4, 6), required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--stage-dump", help="the engine's stage dump executable")
    parser.add_argument("--engine-dir", default="engine",
                        help="folder of the engine's stages, inside --work")
    parser.add_argument("--tolerances", default=compare.DEFAULT_TOLERANCES)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--self-test", action="store_true")
    mode.add_argument("--calibrate", action="store_true")
    mode.add_argument("--prepare", action="store_true")
    parser.add_argument("--fault", action="append", choices=sorted(reference.FAULTS))
    args = parser.parse_args(argv)

    weights, mix = prepare_inputs(args.work, args.stems)
    if args.calibrate:
        return compare.calibrate(weights, mix, args.work, args.stems, args.tolerances)
    tolerances = compare.load_tolerances(args.tolerances, args.stems)
    ref_dir = prepare_reference(args.work, weights, mix)
    if args.prepare:
        print(f"inputs and float64 reference ready in {args.work}")
        return 0
    if args.self_test:
        faults = args.fault or sorted(reference.FAULTS)
        return compare.self_test(weights, mix, ref_dir, args.work, args.stems, tolerances, faults)
    if not args.stage_dump:
        parser.error("--stage-dump is required to compare the engine")
    engine_dir = os.path.join(args.work, args.engine_dir)
    os.makedirs(engine_dir, exist_ok=True)
    for old in os.listdir(engine_dir):
        if old.endswith(".npy"):
            os.remove(os.path.join(engine_dir, old))
    print("running the engine ...", flush=True)
    subprocess.run([args.stage_dump, "--weights", weights, "--input", mix, "--out", engine_dir], check=True)
    failing = compare.compare_dirs(ref_dir, engine_dir, args.stems, tolerances)
    if failing:
        print(f"golden comparison FAILED at {len(failing)} stage(s), first: {failing[0]}")
        return 1
    print("golden comparison passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
