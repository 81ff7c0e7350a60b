# Sourced by the benches that are shell scripts: `labelled KERNELS TEXT...` prints TEXT with
# the label every bench line that prints a time or a ratio ends with (the processor model
# and the kernel set), which bench/machine/bench_machine makes for every bench. KERNELS is
# engine, none, onnxruntime or engine+onnxruntime (bench/machine/README.md).
#
# The tool: $BENCH_MACHINE, else bench/machine/bench_machine under $BUILD_DIR (default
# build in the repository).

bench_machine_tool() {
  if [ -n "${BENCH_MACHINE:-}" ]; then
    echo "$BENCH_MACHINE"
  else
    local repo
    repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    echo "${BUILD_DIR:-$repo/build}/bench/machine/bench_machine"
  fi
}

# Sets bench_label to the label for KERNELS (each kind asked of the tool once per script).
# Fails with the tool's name when it is not built.
set_bench_label() {
  local kernels=${1:-engine} var tool
  var="bench_label_${kernels//[^a-z]/_}"
  if [ -z "${!var:-}" ]; then
    tool=$(bench_machine_tool)
    [ -x "$tool" ] || { echo "$tool is missing: run \`make bench-machine\` (or make build) first" >&2; return 2; }
    printf -v "$var" '%s' "$("$tool" "$kernels")"
  fi
  bench_label=${!var}
}

labelled() {  # kernels, text...
  set_bench_label "$1" || return
  shift
  printf '%s %s\n' "$*" "$bench_label"
}
