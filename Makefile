# Tamblewick: one make file for set-up, build, run, tests and benchmarks.
SHELL := /bin/bash
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: all setup ui native build run test test-native test-ui test-e2e-browser \
        test-e2e-desktop e2e-desktop lint screenshot screenshots clean \
        bench-network bench-separation bench-prepare bench-protocol bench-audio bench-onnx \
        bench-stretch bench-convert bench-insights bench-batch bench-exports bench-autosampler \
        bench-viewer bench-transfer bench-editor bench-idle bench-hostile bench-machine bench-stems-memory \
        fuzz fuzz-long

all: build

setup:
	tools/setup.sh

# The UI is rebuilt (type check and bundle) only when a file under ui/ changed: its
# sources, tests, lock file and configuration, or the top CMakeLists.txt its version is
# read from; ui/dist/index.html is written last by every successful build.
UI_INPUTS := $(shell find ui -path ui/node_modules -prune -o -path ui/dist -prune \
               -o -path ui/generated -prune -o -path ui/coverage -prune -o -type f -print)
ui: ui/dist/index.html

ui/dist/index.html: $(UI_INPUTS) CMakeLists.txt | setup
	cd ui && npm run build

# Configured once; Ninja re-runs CMake itself when a CMakeLists.txt changes, and a
# build with nothing changed does no work.
native: ui
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: native

run: build
	$(BUILD_DIR)/bin/tamblewick

# libFuzzer targets for the parsers of outside bytes, built with clang and libc++ in
# their own folder; the native suite runs each for a fixed number of inputs over
# fuzz/corpus (fuzz/CMakeLists.txt), so a slow machine does the same work. `make fuzz`
# builds them and runs the UI's property targets longer; the test suites need only the
# native build (the UI unit suite runs its own short pass of the UI targets).
FUZZ_BUILD_DIR ?= build-fuzz
# Line tables are all a sanitizer's report needs to name file and line; full debug
# information cost a tenth of the fuzz build's time.
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
FUZZ_OPT_FLAGS := -O2 -gline-tables-only -DNDEBUG
fuzz: fuzz-native fuzz-ui fuzz-device-model
fuzz-native: setup
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=-stdlib=libc++ $(FUZZ_FLAGS)" \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(FUZZ_OPT_FLAGS)" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(FUZZ_OPT_FLAGS)" \
	  -DTAMBLEWICK_BUILD_APP=OFF -DTAMBLEWICK_BUILD_TESTS=OFF -DTAMBLEWICK_BUILD_BENCH=OFF \
	  -DTAMBLEWICK_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_all

# Longer runs by hand: every libFuzzer target for FUZZ_SECONDS each and every UI property
# target for FUZZ_LONG_UI_RUNS runs each (JOBS at a time, from FUZZ_SEED, by default one from
# the clock, printed), or one target by name: make fuzz-long FUZZ_TARGET=catalogue
# FUZZ_SECONDS=3600, make fuzz-long FUZZ_TARGET=zip-directory FUZZ_LONG_UI_RUNS=2000000.
FUZZ_TARGET ?= all
FUZZ_SECONDS ?= 600
FUZZ_LONG_UI_RUNS ?= 500000
FUZZ_SEED ?=
fuzz-long: fuzz-native
	tools/fuzz/long.sh $(FUZZ_BUILD_DIR) $(FUZZ_TARGET) $(FUZZ_SECONDS) $(FUZZ_LONG_UI_RUNS) $(JOBS) $(FUZZ_SEED)

# Every suite: native (ctest), UI unit (vitest), browser and desktop end-to-end.
test: build fuzz-native
	BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) tools/run-tests.sh all

test-native: build fuzz-native
	BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) tools/run-tests.sh native

test-ui: setup
	tools/run-tests.sh ui

test-e2e-browser: build
	tools/run-tests.sh browser

test-e2e-desktop e2e-desktop: build
	BUILD_DIR=$(BUILD_DIR) tools/run-tests.sh desktop

# Style and structure: ESLint (with the UI's import layers) and Prettier over the UI, the
# end-to-end tests and the benchmarks' scripts, no import cycle in the UI, each UI folder's
# index.ts offering exactly what other folders import and no export used nowhere
# (`npm run name-exports` writes the indexes), clang-format.
# Each check reads sources only and runs on one processor, so `make -j<n> -Otarget lint`
# (as .ci/run does) runs them side by side, each one's output kept whole.
LINT_CHECKS := lint-eslint-ui lint-prettier lint-eslint-e2e lint-eslint-bench lint-cycles lint-surfaces lint-clang-format lint-readme-names
.PHONY: $(LINT_CHECKS)
lint: $(LINT_CHECKS)
lint-eslint-ui: setup
	cd ui && npx eslint .
lint-prettier: setup
	cd ui && npx prettier --check --ignore-path .prettierignore --ignore-path ../.gitignore . ../e2e ../bench
lint-eslint-e2e: setup
	cd e2e && ./node_modules/.bin/eslint .
lint-eslint-bench: setup
	cd bench && ../ui/node_modules/.bin/eslint .
lint-cycles: setup
	cd ui && npx madge --circular --extensions ts,tsx .
lint-surfaces: setup
	cd ui && node scripts/name-index-exports.mjs --check
lint-readme-names:
	python3 tools/readme-names/check.py
lint-clang-format: setup
	find ascii-text config host src separation stem-* tools bench plugins wav-format -name '*.cpp' -o -name '*.h' -o -name '*.hpp' 2>/dev/null \
	  | xargs -r clang-format --dry-run --Werror

screenshot: build
	tools/screenshot.sh screenshots/window.png

# Every route in the default theme (light, dark), Vapor and Extra Large text, one PNG each,
# taken from the real program. SCREENSHOTS_DIR chooses the folder (git-ignored by default).
SCREENSHOTS_DIR ?= screenshots/routes
screenshots: build
	e2e/node_modules/.bin/tsx tools/screenshots/routes.ts $(SCREENSHOTS_DIR)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR) ui/dist

# Benchmarks print ratios measured in the same run. Every line that prints a time or a
# ratio ends with the label of the processor and the kernel set it ran with, made by one
# tool (bench/machine/README.md); the benches that are scripts run it from $(BUILD_DIR).
export BUILD_DIR
bench-machine:
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) --target bench_machine -j $(JOBS)

bench-network: build
	$(BUILD_DIR)/bench/network/bench_network

bench-separation: build
	cmake --build $(BUILD_DIR) --target bench-separation

bench-prepare: build
	bench/prepare/run.sh $(BUILD_DIR)/tools/prepare-source/prepare-source

bench-protocol: setup bench-machine
	node bench/protocol/run.mjs

bench-audio: setup bench-machine
	node bench/audio/run.mjs

bench-stretch: setup bench-machine
	node bench/stretch/run.mjs

bench-convert: setup bench-machine
	node bench/convert/run.mjs

bench-insights: setup bench-machine
	node bench/insights/run.mjs

bench-batch: setup bench-machine
	node bench/batch/run.mjs

bench-exports: setup bench-machine
	node bench/exports/run.mjs

bench-autosampler: setup bench-machine
	node bench/autosampler/run.mjs

# The viewer's timeline in the built UI: it needs ui/dist.
bench-viewer: ui bench-machine
	node bench/viewer/run.mjs

# Device transfers through the file manager against the bare device client: it needs ui/dist.
bench-transfer: ui bench-machine
	node bench/transfer/run.mjs

# The sample editor and the stem splitter's preview with a 3-minute song (bench/editor/README.md):
# in the browser build, then in the real program (sharing the desktop tests' lock).
bench-editor: build bench-machine
	node bench/editor/run.mjs
	flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/editor/program.ts

# Idle processor time of the page at start and after a walk through every screen (built UI).
bench-idle: ui bench-machine
	node bench/idle/run.mjs

# Hostile archives through the real program in a 6 GiB memory cgroup (bench/hostile/README.md).
# Needs root for the cgroup; shares the desktop tests' lock.
bench-hostile: build
	flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/hostile/run.ts $(HOSTILE_ARGS)

# The stem splitter's results view of a placed 15-minute split in the real program: the memory
# of the program and of its page above idle (bench/stems-memory/README.md). Shares the desktop
# tests' lock.
bench-stems-memory: build
	flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/stems-memory/run.ts

# MODE=side-by-side: the engine beside ONNX Runtime on the same full-size network.
bench-onnx: build
ifeq ($(MODE),side-by-side)
	bench/onnx/side_by_side.sh $(BUILD_DIR)
else
	bench/onnx/run.sh $(BUILD_DIR)
endif

# The model run of device operations (ui/integration/device-model) on all three emulated models,
# longer than the unit suite's 300 steps and with a fresh seed each time (printed on failure;
# DEVICE_MODEL_SEED=<n> runs one again).
DEVICE_MODEL_STEPS ?= 5000
.PHONY: fuzz-device-model
fuzz-device-model: setup
	cd ui && DEVICE_MODEL_STEPS=$(DEVICE_MODEL_STEPS) DEVICE_MODEL_SEED=$${DEVICE_MODEL_SEED:-$$(date +%s)} \
	  npx vitest run integration/device-model

# The UI's property fuzz targets (ui/**/*.fuzz.ts) for a fixed number of runs each, longer
# than the short run of the UI unit suite; a failure leaves a reproducer in fuzz-failures/ui.
FUZZ_UI_RUNS ?= 20000
.PHONY: fuzz-ui fuzz-native
fuzz-ui: setup
	cd ui && node testing/fuzz/run.mjs --runs $(FUZZ_UI_RUNS)
