# make run   : install dependencies, build (release), run the application against
#              the server TRELLION_SERVER names, else a local Halvora server
# make test  : install dependencies and the test peers; build and run the tests of the debug build
#              (gcc, sanitizers), then of the release build (clang, optimised)
# make bench : build and run the benchmarks (release)
# make tsan  : the tests under ThreadSanitizer
# make fuzz  : build the fuzzers (clang) and run each for FUZZ_TIME seconds
#
# Under CI (CI set) a skipped test or a test peer that cannot be installed fails the run.

JOBS ?= $(shell nproc)
CTEST_ARGS ?=
FUZZ_TIME ?= 60

.PHONY: deps run test bench tsan fuzz clean

deps:
	@bash Tools/install-deps.sh

# Configured anew when the presets change: a changed compiler would make
# cmake drop the cache, and with it the preset's other settings.
build/release/build.ninja: CMakePresets.json | deps
	cmake --preset release --fresh
	@touch $@
build/debug/build.ninja: CMakePresets.json | deps
	cmake --preset debug --fresh
	@touch $@
build/tsan/build.ninja: CMakePresets.json | deps
	cmake --preset tsan --fresh
	@touch $@

run: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target trellion
	@bash Tools/HalvoraServer/with-server.sh ./build/release/App/trellion

test: deps build/debug/build.ninja build/release/build.ninja
	python3 Tools/check-layers.py
	python3 Tools/check-conventions.py
	@bash Tools/install-spdy-peer.sh
	cmake --build build/debug -j $(JOBS)
	cd build/debug && TRELLION_SPDY_PEER_DIR=$(CURDIR)/build/spdy-peer ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	cmake --build build/release -j $(JOBS)
	cd build/release && TRELLION_SPDY_PEER_DIR=$(CURDIR)/build/spdy-peer ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

tsan: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in $$(cat build/release/benchmarks.txt); do echo "== $$b"; ./build/release/$$b || exit 1; done

fuzz: deps
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@for f in $$(cat build/fuzz/fuzzers.txt); do \
	  n=$$(basename $$f); echo "== $$n"; mkdir -p build/fuzz/corpus/$$n; \
	  seeds=""; if [ -d Sources/Torvane/Fuzz/Corpus/$$n ]; then seeds=Sources/Torvane/Fuzz/Corpus/$$n; fi; \
	  ./build/fuzz/$$f -max_total_time=$(FUZZ_TIME) -print_final_stats=1 build/fuzz/corpus/$$n $$seeds || exit 1; \
	done

clean:
	rm -rf build
