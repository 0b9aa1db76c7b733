# Entry points: `make run` and `make test` do all the set-up themselves.
IMAGE ?= trio-effects
JOBS ?= $(shell nproc)

.PHONY: all bootstrap firmware host test run sim bench fuzz lint clean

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

# The optimised boardsim, without sanitizers, at build/bin/boardsim (the tests use the host build's).
sim: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target boardsim -j $(JOBS)

# One trio-effects pass: the full model, the engine floor and the --vcd cost, side by side (not a test).
bench: firmware
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target sim_bench -j $(JOBS)
	@build/release/sim/sim_bench

# On a terminal: the live view until Ctrl-C. Otherwise one show pass (trio-white: until it idles).
run: firmware sim
	@build/bin/boardsim build/firmware/$(IMAGE).elf

clean:
	rm -rf build
