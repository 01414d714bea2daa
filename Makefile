# The two commands of the README, and a few conveniences around them.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run build test test-sanitize bench clean

build:
	scripts/install-deps.sh
	cmake -S . -B $(BUILD_DIR) -G Ninja > /dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/tovarin

test:
	BUILD_DIR=$(BUILD_DIR) scripts/run-tests.sh

test-sanitize:
	BUILD_DIR=build-sanitize CMAKE_ARGS="-DMARLOX_SANITIZE=ON" scripts/run-tests.sh

bench:
	scripts/install-deps.sh
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLOX_BENCH=ON -DMARLOX_TESTS=OFF > /dev/null
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build build-sanitize build-bench
