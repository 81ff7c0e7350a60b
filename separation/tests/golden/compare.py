#!/usr/bin/python3
"""Stage-by-stage comparison of the engine's chunk outputs with the reference.

    compare.py check --ref DIR --test DIR --stems 4|6 [--tolerances FILE]
        Compares every stage file; exits 1 when a stage is missing, has the
        wrong shape or differs by more than its tolerance.
    compare.py calibrate --weights W --input MIX --work DIR --stems 4|6 [--tolerances FILE]
        Runs the reference in float64 and in float32 and records, per stage,
        tolerances at a fixed multiple of the float32 rounding noise.
    compare.py self-test --weights W --input MIX --ref DIR --work DIR --stems 4|6 [--fault NAME ...]
        Runs the reference with each deliberate fault and checks that the
        comparison rejects it (and that a clean float32 run passes).

Errors are relative to the reference stage's RMS: rel_rms = rms(diff) / rms(ref)
and rel_max = max|diff| / rms(ref). Run with Debian's /usr/bin/python3.
"""

import argparse
import json
import os
import sys

import numpy as np

import reference

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TOLERANCES = os.path.join(HERE, "tolerances.json")

# The stems of the chunk must also agree with the reference's to this signal-to-difference
# ratio, 10 log10(sum ref^2 / sum (test - ref)^2): the bound the engine keeps against the
# network's original float32 implementation, whatever kernels or summation order it uses.
MIN_AGREEMENT_DB = 78.0

# Tolerance = NOISE_FACTOR x the float32 reference's own error, never below the floors.
NOISE_FACTOR = 50.0
FLOOR_RMS = 1e-5
FLOOR_MAX = 2e-4


def stage_names(stems):
    names = ["x", "time_input"]
    names += [f"{b}_enc_{i}" for i in range(4) for b in ("freq", "time")]
    names += ["xfm_freq", "xfm_time"]
    names += [f"{b}_dec_{i}" for i in range(3) for b in ("freq", "time")]
    names += ["freq_output", "time_output", "targets"]
    return names


def expected_shape(name, stems):
    fixed = {
        "x": (4, 2048, 336), "time_input": (1, 2, 343980),
        "xfm_freq": (384, 8, 336), "xfm_time": (1, 384, 1344),
        "freq_output": (4 * stems, 2048, 336), "time_output": (1, 2 * stems, 343980),
        "targets": (stems, 2, 343980),
    }
    if name in fixed:
        return fixed[name]
    branch, kind, i = name.split("_")
    level = int(i) if kind == "enc" else 2 - int(i)
    channels = (48, 96, 192, 384)[level]
    if branch == "freq":
        return (channels, 2048 // 4 ** (level + 1), 336)
    return (1, channels, reference.TIME_LENGTHS[level])


def stage_errors(ref, test):
    ref = np.asarray(ref, dtype=np.float64)
    diff = np.asarray(test, dtype=np.float64) - ref
    scale = np.sqrt(np.mean(ref * ref))
    if scale == 0.0:
        scale = 1.0
    if not np.all(np.isfinite(diff)):
        return float("inf"), float("inf")
    return float(np.sqrt(np.mean(diff * diff)) / scale), float(np.abs(diff).max() / scale)


def check_stage(name, ref_dir, test, stems, tolerances, out=sys.stdout):
    """Compares one stage (an array, or None when the test side lacks it) with the
    reference's file; prints its table row and returns whether it passes."""
    tol = tolerances[name]
    if test is None:
        print(f"{name:<14} missing", file=out)
        return False
    ref = np.load(os.path.join(ref_dir, name + ".npy"))
    want = expected_shape(name, stems)
    if test.shape != want or ref.shape != want:
        print(f"{name:<14} shape {test.shape}, reference {ref.shape}, expected {want}", file=out)
        return False
    rel_rms, rel_max = stage_errors(ref, test)
    ok = rel_rms <= tol["rms"] and rel_max <= tol["max"]
    print(f"{name:<14} {rel_rms:10.3e} {tol['rms']:9.2e} {rel_max:10.3e} {tol['max']:9.2e}  "
          f"{'ok' if ok else 'FAIL'}", file=out)
    return ok


def print_header(out=sys.stdout):
    print(f"{'stage':<14} {'rel_rms':>10} {'tol':>9} {'rel_max':>10} {'tol':>9}  result", file=out)


def agreement_db(ref, test):
    """Signal-to-difference ratio of test against ref in dB (inf when they are equal)."""
    ref = np.asarray(ref, dtype=np.float64)
    diff = np.asarray(test, dtype=np.float64) - ref
    noise = float(np.sum(diff * diff))
    if not np.isfinite(noise):
        return float("-inf")
    if noise == 0.0:
        return float("inf")
    return 10.0 * np.log10(float(np.sum(ref * ref)) / noise)


def compare_dirs(ref_dir, test_dir, stems, tolerances, out=sys.stdout):
    """Returns the list of failing stage names (in network order, then "agreement" when
    the stems agree with the reference's by less than MIN_AGREEMENT_DB); prints a table."""
    failures = []
    print_header(out)
    for name in stage_names(stems):
        test_path = os.path.join(test_dir, name + ".npy")
        test = np.load(test_path) if os.path.exists(test_path) else None
        if not check_stage(name, ref_dir, test, stems, tolerances, out):
            failures.append(name)
    targets = os.path.join(test_dir, "targets.npy")
    if "targets" not in failures and os.path.exists(targets):
        db = agreement_db(np.load(os.path.join(ref_dir, "targets.npy")), np.load(targets))
        ok = db >= MIN_AGREEMENT_DB
        print(f"agreement of the stems (signal to difference): {db:.1f} dB, "
              f"at least {MIN_AGREEMENT_DB:.0f}  {'ok' if ok else 'FAIL'}", file=out)
        if not ok:
            failures.append("agreement")
    return failures


class _Rejected(Exception):
    """Ends a faulted reference run at the first stage the comparison rejects."""

    def __init__(self, stage):
        super().__init__(stage)
        self.stage = stage


def first_rejected_stage(weights, mix, ref_dir, out_dir, stems, tolerances, faults):
    """Runs the float32 reference with `faults`, comparing each stage as it is made;
    returns the first stage that fails, or None when every stage passes. The later
    stages cannot turn a rejection into a pass, so the run stops there."""
    expected = stage_names(stems)
    seen = []

    def on_stage(name, array):
        seen.append(name)
        if not check_stage(name, ref_dir, array, stems, tolerances):
            raise _Rejected(name)

    print_header()
    try:
        reference.run(weights, mix, out_dir, np.float32, faults, on_stage)
    except _Rejected as rejected:
        return rejected.stage
    missing = [name for name in expected if name not in seen]
    if missing:
        print(f"stages missing from the run: {missing}")
        return missing[0]
    return None


def load_tolerances(path, stems):
    with open(path) as f:
        return json.load(f)[str(stems)]["tolerance"]


def calibrate(weights, mix, work, stems, tolerances_path):
    dir64 = os.path.join(work, "ref-float64")
    dir32 = os.path.join(work, "ref-float32")
    reference.run(weights, mix, dir64, np.float64)
    reference.run(weights, mix, dir32, np.float32)
    noise, tolerance = {}, {}
    for name in stage_names(stems):
        rel_rms, rel_max = stage_errors(np.load(os.path.join(dir64, name + ".npy")),
                                        np.load(os.path.join(dir32, name + ".npy")))
        noise[name] = {"rms": rel_rms, "max": rel_max}
        tolerance[name] = {"rms": float(f"{max(NOISE_FACTOR * rel_rms, FLOOR_RMS):.2e}"),
                           "max": float(f"{max(NOISE_FACTOR * rel_max, FLOOR_MAX):.2e}")}
        print(f"{name:<14} float32 noise rel_rms {rel_rms:.3e} rel_max {rel_max:.3e}")
    table = {}
    if os.path.exists(tolerances_path):
        with open(tolerances_path) as f:
            table = json.load(f)
    table[str(stems)] = {"noise_float32": noise, "tolerance": tolerance}
    with open(tolerances_path, "w") as f:
        json.dump(table, f, indent=1, sort_keys=True)
        f.write("\n")
    print(f"wrote tolerances for {stems} stems to {tolerances_path}")
    return 0


def self_test(weights, mix, ref_dir, work, stems, tolerances, faults):
    """Every fault must fail the comparison; a clean float32 run must pass."""
    problems = []
    print("== clean float32 run")
    clean = first_rejected_stage(weights, mix, ref_dir, os.path.join(work, "clean-float32"), stems,
                                 tolerances, [])
    if clean is not None:
        problems.append(f"clean float32 run rejected at {clean}")
    for name in faults:
        print(f"== fault {name}: {reference.FAULTS[name]}")
        failing = first_rejected_stage(weights, mix, ref_dir, os.path.join(work, "fault-" + name),
                                       stems, tolerances, [name])
        if failing is not None:
            print(f"-> rejected, first failing stage {failing}")
        else:
            problems.append(f"fault {name} not detected")
    for p in problems:
        print("SELF-TEST PROBLEM:", p)
    print("self-test", "FAILED" if problems else "passed")
    return 1 if problems else 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="Golden comparison of chunk stage outputs")
    sub = parser.add_subparsers(dest="command", required=True)
    check = sub.add_parser("check")
    check.add_argument("--ref", required=True)
    check.add_argument("--test", required=True)
    for p in (check, sub.add_parser("calibrate"), sub.add_parser("self-test")):
        p.add_argument("--stems", type=int, choices=(4, 6), required=True)
        p.add_argument("--tolerances", default=DEFAULT_TOLERANCES)
    for name in ("calibrate", "self-test"):
        p = sub.choices[name]
        p.add_argument("--weights", required=True)
        p.add_argument("--input", required=True)
        p.add_argument("--work", required=True)
    sub.choices["self-test"].add_argument("--ref", required=True)
    sub.choices["self-test"].add_argument("--fault", action="append", choices=sorted(reference.FAULTS))
    args = parser.parse_args(argv)

    if args.command == "calibrate":
        return calibrate(args.weights, args.input, args.work, args.stems, args.tolerances)
    tolerances = load_tolerances(args.tolerances, args.stems)
    if args.command == "check":
        failing = compare_dirs(args.ref, args.test, args.stems, tolerances)
        if failing:
            print(f"golden comparison FAILED at {len(failing)} stage(s), first: {failing[0]}")
            return 1
        print("golden comparison passed")
        return 0
    faults = args.fault or sorted(reference.FAULTS)
    return self_test(args.weights, args.input, args.ref, args.work, args.stems, tolerances, faults)


if __name__ == "__main__":
    sys.exit(main())
