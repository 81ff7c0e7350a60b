#!/usr/bin/env bash
# Runs the named test suites (native, ui, browser, desktop, or all), prints each
# suite's totals and time, the ten slowest tests and a closing line, and fails when
# any suite failed.
#
# Named suites run one after another with their output shown as it comes. `all` runs
# the suites in lanes at once (TEST_LANES: lanes parted by spaces, the suites of a lane
# one after another, parted by commas): the desktop suite mostly waits on its program
# and X server, so it shares the processors with the others. With more than one lane a
# suite's output is kept until the suite ends and then printed whole, one suite at a
# time, so no two logs interleave.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
BROWSER_WORKERS=${BROWSER_WORKERS:-3}
TEST_LANES=${TEST_LANES:-native,ui,browser desktop}
lanes=("$@")
if [ ${#lanes[@]} -eq 0 ] || [ "${lanes[0]}" = all ]; then
  read -r -a lanes <<<"$TEST_LANES"
else
  lanes=("$(IFS=,; echo "$*")")
fi
suites=()
for lane in "${lanes[@]}"; do
  IFS=, read -r -a in_lane <<<"$lane"
  for suite in "${in_lane[@]}"; do
    case $suite in
      native | ui | browser | desktop) suites+=("$suite") ;;
      *) echo "unknown suite: $suite" >&2; exit 2 ;;
    esac
  done
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
total_passed=0
total_failed=0
summary=()

# Reads "<passed> <failed>" from a suite's output.
count_ctest() { # "100% tests passed, 0 tests failed out of 19"
  local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  [ -n "$line" ] && echo "$((total - failed)) $failed" || echo "0 1"
}
count_vitest() { # " Tests  12 passed | 1 failed (13)"
  local line; line=$(sed -E 's/\x1b\[[0-9;]*m//g' "$1" | grep -E '^\s*Tests\s' | tail -1)
  local passed failed
  passed=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || true)
  failed=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || true)
  [ -n "$line" ] && echo "${passed:-0} ${failed:-0}" || echo "0 1"
}

# Failed tests as "<suite>: <test>" lines with the first line of why, printed last so
# the tail of a CI log names them.
failures="$logs/failures.txt"
: >"$failures"
ctest_failures() { # after "The following tests FAILED:", "\t 12 - name (Failed)"
  sed -n '/The following tests FAILED:/,$p' "$1" | sed -nE 's/^\s+[0-9]+ - (.*)$/native: \1/p' >>"$failures"
}
vitest_failures() { # failed tests, and files that failed outside any test (a hook, an import)
  [ -s "$2" ] || return 0
  python3 - "$2" "$3" >>"$failures" <<'PY' || true
import json, os, sys
report, suite = sys.argv[1], sys.argv[2]
def why(messages):
    text = " ".join((messages or [""])[0].split())
    return text[:300]
for result in json.load(open(report)).get("testResults", []):
    name = os.path.relpath(result["name"])
    failed = [t for t in result.get("assertionResults", []) if t.get("status") == "failed"]
    for test in failed:
        print(f"{suite}: {name} > {test['fullName']}\n    {why(test.get('failureMessages'))}")
    if result.get("status") == "failed" and not failed:
        print(f"{suite}: {name}\n    {' '.join((result.get('message') or '').split())[:300]}")
PY
}

# Per-test times as "<seconds>\t<suite>: <test>" lines, for the slowest list at the end.
times="$logs/times.tsv"
: >"$times"
ctest_times() { # "  1/19 Test  #3: name ........   Passed    1.23 sec"
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2\tnative: \1/p' "$1" >>"$times"
}
vitest_times() { # the JSON report of a vitest run (file path, then the test's full name)
  [ -s "$2" ] || return 0
  python3 - "$2" "$3" >>"$times" <<'PY' || true
import json, os, sys
report, suite = sys.argv[1], sys.argv[2]
for result in json.load(open(report)).get("testResults", []):
    name = os.path.relpath(result["name"])
    for test in result.get("assertionResults", []):
        print(f"{(test.get('duration') or 0) / 1000:.2f}\t{suite}: {name} > {test['fullName']}")
PY
}

# Runs one suite's command into its log and notes its exit status and time; the counts
# are read once every lane has ended.
run_suite() {
  local name=$1; shift
  local log="$logs/$name.log" started
  started=$(date +%s)
  if [ "$live" = yes ]; then
    echo "=== $name tests ==="
    "$@" 2>&1 | tee "$log"
    echo "${PIPESTATUS[0]}" >"$logs/$name.status"
  else
    { flock 9; echo "=== $name tests started ==="; } 9>"$logs/print.lock"
    "$@" >"$log" 2>&1
    echo $? >"$logs/$name.status"
    { flock 9; echo "=== $name tests ==="; cat "$log"; } 9>"$logs/print.lock"
  fi
  echo $(($(date +%s) - started)) >"$logs/$name.took"
}

# Reads a finished suite's log: its counts join the totals, its tests the slowest list
# and its failures the list at the end.
tally_suite() {
  local name=$1 counter=count_vitest status took passed failed
  [ "$name" = native ] && counter=count_ctest
  local log="$logs/$name.log"
  status=$(cat "$logs/$name.status" 2>/dev/null || echo 1)
  took=$(cat "$logs/$name.took" 2>/dev/null || echo 0)
  read -r passed failed < <($counter "$log")
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  if [ "$counter" = count_ctest ]; then
    ctest_times "$log"; ctest_failures "$log"
  else
    vitest_times "$log" "$logs/$name.json" "$name"; vitest_failures "$log" "$logs/$name.json" "$name"
  fi
  if [ "$failed" -gt 0 ] && ! grep -q "^$name: " "$failures"; then
    echo "$name: the suite failed (exit status $status) without naming a test; see its log above" >>"$failures"
  fi
  summary+=("$(printf '%-8s %5d passed, %d failed in %dm%02ds' "$name:" "$passed" "$failed" $((took / 60)) $((took % 60)))")
}

# Vitest writes its JSON report beside the console one.
vitest_report() { echo "--reporter=default --reporter=json --outputFile.json=$logs/$1.json"; }

run_one() {
  case $1 in
    native) run_suite native ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" ;;
    ui) run_suite ui bash -c "cd ui && npx vitest run $(vitest_report ui)" ;;
    # Browser files share nothing (each serves the UI on a free port to its own Chromium
    # and profile), so three run at once: two kept two processors only four-fifths busy,
    # as each file also waits on its page. The desktop files stay one at a time.
    browser) run_suite browser bash -c "cd e2e && ./node_modules/.bin/vitest run --config vitest.config.ts --project browser --fileParallelism --maxWorkers=$BROWSER_WORKERS $(vitest_report browser)" ;;
    desktop) run_suite desktop env TAMBLEWICK_BIN="$PWD/$BUILD_DIR/bin/tamblewick" bash -c "cd e2e && ./node_modules/.bin/vitest run --config vitest.config.ts --project desktop $(vitest_report desktop)" ;;
  esac
}

export CI=${CI:-}
live=no
[ ${#lanes[@]} -eq 1 ] && live=yes
lane_pids=()
for lane in "${lanes[@]}"; do
  IFS=, read -r -a in_lane <<<"$lane"
  if [ "$live" = yes ]; then
    for suite in "${in_lane[@]}"; do run_one "$suite"; done
  else
    (for suite in "${in_lane[@]}"; do run_one "$suite"; done) &
    lane_pids+=($!)
  fi
done
for pid in "${lane_pids[@]}"; do wait "$pid"; done
for suite in "${suites[@]}"; do tally_suite "$suite"; done

echo
echo "=== ten slowest tests (seconds) ==="
sort -t$'\t' -k1,1 -g -r "$times" | head -10
echo
if [ -s "$failures" ]; then
  echo "=== failed tests ==="
  cat "$failures"
  echo
fi
echo "=== totals ==="
printf '%s\n' "${summary[@]}"
echo "time: $((SECONDS / 60))m$(printf '%02d' $((SECONDS % 60)))s"
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
