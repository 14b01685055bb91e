# Two commands: `make run` and `make test` (see README.md).
JOBS    ?= $(shell nproc)
CMAKE_LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: deps test run build-test build-release bench clean

deps:
	@bash scripts/deps.sh

build-test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZEV_SANITIZE=ON -DZEV_BENCH=OFF $(CMAKE_LAUNCHER)
	cmake --build build/test -j $(JOBS)
	bash scripts/make-maps.sh build/test
	bash scripts/make-sample.sh build/test
	bash scripts/make-run-dir.sh build/test

# ZEV_REQUIRE_PEERS=1: a test whose peer tool (cdo, ecCodes, ncdump, ...)
# is missing fails naming it instead of skipping.
test: build-test
	ZEV_REQUIRE_PEERS=1 \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	bash scripts/with-xvfb.sh ctest --test-dir build/test --output-on-failure --timeout 300 -j $(JOBS)

build-release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZEV_TESTS=OFF $(CMAKE_LAUNCHER)
	cmake --build build/release -j $(JOBS)
	bash scripts/make-maps.sh build/release
	bash scripts/make-sample.sh build/release
	bash scripts/make-run-dir.sh build/release

run: build-release
	bash scripts/run-sample.sh

bench: build-release
	bash scripts/run-bench.sh

clean:
	rm -rf build
