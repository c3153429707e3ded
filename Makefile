# ZIRMO: `make test` installs what is missing, builds and runs every test twice:
# optimised, then with AddressSanitizer, UndefinedBehaviorSanitizer and every array index checked.
# `make demo` installs what is missing, builds the program and runs it on generated grids in
# $(BUILD)/demo.
# `make fuzz` builds the libFuzzer targets with clang (installed when missing), checks how their
# findings are classified and replays the inputs kept under tests/data/fuzz, then runs each target
# for FUZZ_SECONDS: a finding of ours fails it, a fault of the netCDF or HDF5 library is kept apart.

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD ?= build
FUZZ_SECONDS ?= 60

.PHONY: all test deps release sanitize test-release test-sanitize bench demo fuzz clean

all: release

deps:
	@scripts/install-deps.sh

release: deps
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)

sanitize: deps
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DZIRMO_SANITIZE=ON -DZIRMO_BENCHMARKS=OFF
	cmake --build $(BUILD)/sanitize -j $(JOBS)

test-release: release
	ctest --test-dir $(BUILD)/release --output-on-failure -j $(JOBS)

test-sanitize: sanitize
	ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS)

test: test-release test-sanitize

bench: release
	@ls $(BUILD)/release/bench/bench_* >/dev/null 2>&1 || { echo "no benchmark built"; exit 1; }
	@for b in $(BUILD)/release/bench/bench_*; do $$b; done

demo:
	@scripts/demo.sh $(BUILD) $(JOBS)

fuzz: deps
	@fuzz/install-deps.sh
	cmake -S . -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DZIRMO_FUZZ=ON -DZIRMO_SANITIZE=ON -DZIRMO_TESTS=OFF -DZIRMO_BENCHMARKS=OFF
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target zirmo_fuzzers
	fuzz/test_classify.sh
	fuzz/test_replay.sh $(BUILD)/fuzz
	fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
