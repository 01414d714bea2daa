# The two commands of the README, and a few conveniences around them.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run build test test-sanitize memcheck bench fuzz screenshots clean

# The program and what installs beside it; the tests are built by `make test`.
build:
	scripts/install-deps.sh
	cmake -S . -B $(BUILD_DIR) -G Ninja > /dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tovarin desktop_icons

run: build
	$(BUILD_DIR)/src/tovarin

test:
	BUILD_DIR=$(BUILD_DIR) scripts/run-tests.sh

test-sanitize:
	BUILD_DIR=build-sanitize CMAKE_ARGS="-DMARLOX_SANITIZE=ON" scripts/run-tests.sh

# The value-to-text tests under valgrind's memcheck.
memcheck:
	BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) scripts/memcheck.sh

# Starts the test services itself and ends with a table of figures and goals.
bench:
	JOBS=$(JOBS) scripts/bench.sh

# Runs each libFuzzer target for FUZZ_SECONDS (default 180) on its seed corpus. Every
# target runs, also after one fails; the run then fails, naming the targets that did.
FUZZ_SECONDS ?= 180
fuzz:
	scripts/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMARLOX_FUZZ=ON -DMARLOX_TESTS=OFF > /dev/null
	cmake --build build-fuzz -j $(JOBS)
	@failed=; \
	for f in build-fuzz/tests/fuzz/fuzz_*; do \
	  [ -f $$f ] && [ -x $$f ] || continue; \
	  name=$${f##*/fuzz_}; corpus=build-fuzz/corpus/$$name; mkdir -p $$corpus; \
	  echo "== $$f ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 -artifact_prefix=build-fuzz/$$name- \
	    $$corpus tests/fuzz/corpus/$$name || failed="$$failed $$name"; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: failed:$$failed (inputs in build-fuzz/<name>-*)"; exit 1; fi; \
	echo "fuzz: every target ran clean"

# The screenshot tour: build/screenshots/<name>.png, one per entry of scripts/screenshots.sh.
screenshots:
	scripts/install-deps.sh --test
	BUILD_DIR=$(BUILD_DIR) scripts/screenshots.sh

clean:
	rm -rf build build-sanitize build-bench build-fuzz
