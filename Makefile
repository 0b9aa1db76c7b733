# Entry points: `make run` and `make test` do all the set-up themselves.
IMAGE ?= trio-effects
JOBS ?= $(shell nproc)

.PHONY: all bootstrap firmware host test run sim bench fuzz lint golden clean

all: firmware host

bootstrap:
	@scripts/bootstrap.sh

firmware: bootstrap
	@cmake --preset firmware >/dev/null
	@cmake --build --preset firmware -j $(JOBS)

host: bootstrap
	@cmake --preset host >/dev/null
	@cmake --build --preset host -j $(JOBS)

test: firmware host fuzz lint
	@ctest --preset host -j $(JOBS)

# libFuzzer targets, each run for FUZZ_SECONDS from the seeds in tests/fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# clang-tidy and cppcheck over the firmware and the simulator, from the host build's compile commands.
lint: host
	@scripts/static_analysis.sh build/host

sim: bootstrap
	@cmake --preset host >/dev/null
	@cmake --build --preset host --target boardsim -j $(JOBS)

# One trio-effects pass in the simulator, full board model against the bare engine (not a test).
bench: firmware
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target sim_bench -j $(JOBS)
	@build/bench/sim/sim_bench

# Rewrites tests/golden/<image>.jsonl.gz from the images as built now: for an intended change of the
# show only (review it first with boardsim --compare, see the README).
golden: firmware sim
	@scripts/record_golden.sh build/bin/boardsim build/firmware tests/golden

# On a terminal: the live view until Ctrl-C. Otherwise one show pass (trio-white: until it idles).
run: firmware sim
	@build/bin/boardsim build/firmware/$(IMAGE).elf

clean:
	rm -rf build
