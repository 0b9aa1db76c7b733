# Entry points: `make run` and `make test` do all the set-up themselves.
IMAGE ?= trio-effects
JOBS ?= $(shell nproc)
# The images `make run IMAGE=...` can play: those firmware_image() declares (firmware/images.cmake).
IMAGES = $(shell cmake -P cmake/image_list.cmake 2>/dev/null)
# IMAGE as typed, never expanded by make nor given to a shell before it is found in the list, so
# that `make run IMAGE='$$(cmd)'` or a backquoted name runs nothing; RUN_IMAGE is it when it is one
# of the images, else empty.
unexport IMAGE
RUN_IMAGE = $(if $(filter 1,$(words $(value IMAGE))),$(filter $(IMAGES),$(value IMAGE)))
# `make run` shows the build's output only (the size table, any error), without progress lines.
BUILD_QUIET ?=
BUILD_FILTER ?=
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

.PHONY: all help bootstrap firmware host test run check-image sim bench fuzz lint golden readme clean

help:
	@echo "make run [IMAGE=name]  build, then play an image in boardsim (default trio-effects)"
	@echo "                       images: $(IMAGES)"
	@echo "make test              build everything and run every check (fuzzing, lint, host tests, long runs)"
	@echo "make firmware          build the images into build/firmware/ and print the size table"
	@echo "make sim               build the simulator, build/bin/boardsim"
	@echo "make host              build the simulator and the host tests (ASan + UBSan)"
	@echo "make fuzz              the libFuzzer targets, FUZZ_SECONDS each (default 60)"
	@echo "make lint              clang-tidy and cppcheck"
	@echo "make bench             one trio-effects pass: full board model against the bare engine"
	@echo "                       (COUNTED=1: host instructions too, with callgrind)"
	@echo "make golden            rewrite tests/golden/ from the images as built (an intended change of the show)"
	@echo "make readme            regenerate the README's output blocks and image figures from a fresh run"
	@echo "make bootstrap         install the Debian packages the build needs"
	@echo "make clean             remove build/"
	@echo "JOBS=N limits parallel jobs (default: nproc)."

all: firmware host

bootstrap:
	@scripts/bootstrap.sh

firmware: bootstrap
	@cmake --preset firmware >/dev/null
	@cmake --build --preset firmware -j $(JOBS) $(BUILD_QUIET) $(BUILD_FILTER)

host: bootstrap
	@scripts/bootstrap.sh --viewers
	@cmake --preset host >/dev/null
	@cmake --build --preset host -j $(JOBS)

# Every check, in stages, each announced on one line, ending with a verdict (scripts/run_checks.sh).
test: bootstrap
	@scripts/bootstrap.sh --viewers
	@JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run_checks.sh

# libFuzzer targets, each run for FUZZ_SECONDS from the seeds in tests/fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# clang-tidy and cppcheck over the firmware and the simulator, from the host build's compile commands.
lint: host
	@JOBS=$(JOBS) scripts/static_analysis.sh build/host

# The optimised boardsim, without sanitizers, at build/bin/boardsim (the tests use the host build's).
# Quiet (make run): one line when it has to build, nothing when boardsim is up to date.
sim: bootstrap
	@if [[ -z "$(BUILD_QUIET)" ]]; then cmake --preset release >/dev/null; \
	elif [[ ! -f build/release/build.ninja ]]; then \
	  echo "building the simulator (first build, about half a minute)..."; cmake --preset release >/dev/null; \
	else cmake --preset release >/dev/null; \
	  [[ $$(cmake --build --preset release --target boardsim -- -n) == *"ninja: no work to do"* ]] || \
	    echo "building the simulator..."; fi
	@cmake --build --preset release --target boardsim -j $(JOBS) $(BUILD_QUIET) $(BUILD_FILTER)

# One trio-effects pass: the full model, the engine floor, the --vcd and --compare costs side by
# side, and --html's memory, then the README's trip back in the debugger (not a test). COUNTED=1
# also counts host instructions with callgrind.
COUNTED ?=
bench: firmware
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target sim_bench boardsim -j $(JOBS)
	@build/release/sim/sim_bench $(if $(COUNTED),--counted)
	@scripts/reverse_trip.sh build/bin/boardsim build/firmware

# Rewrites tests/golden/<image>.jsonl.gz from the images as built now: for an intended change of the
# show only (review it first with boardsim --compare, see the README).
golden: firmware sim
	@scripts/record_golden.sh build/bin/boardsim build/firmware tests/golden

# Rewrites the README's generated parts (output blocks, figures of the images) from a fresh run.
readme: firmware sim
	@scripts/readme_blocks.py --write build/bin/boardsim build/firmware

# On a terminal: the live view until Ctrl-C. Otherwise one show pass (trio-white: until it idles).
run: BUILD_QUIET = -- --quiet
run: BUILD_FILTER = | sed '/^ninja: no work to do/d'
run: check-image firmware sim
	@build/bin/boardsim build/firmware/$(RUN_IMAGE).elf

# The name reaches the message through the environment, as text.
check-image: export UNKNOWN_IMAGE = $(value IMAGE)
check-image: bootstrap
	@$(if $(RUN_IMAGE),:,printf "make run: no image '%s'; the images are: %s\n" \
	  "$$UNKNOWN_IMAGE" "$(IMAGES)" >&2; exit 2)

clean:
	rm -rf build
