# ZIRMO: `make test` installs what is missing, builds and runs every test twice:
# optimised, then with AddressSanitizer, UndefinedBehaviorSanitizer and every array index checked.

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD ?= build

.PHONY: all test deps release sanitize test-release test-sanitize bench clean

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

clean:
	rm -rf $(BUILD)
