# Thin wrappers over scripts/ and CMake. `make run` and `make test` are the two set-up commands.
JOBS ?= $(shell nproc)
DEPS_STAMP := build/.deps-installed

.PHONY: run test test-sound-tsan test-tsan bench soak fuzz lint deps clean

deps: $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps.sh
	bash scripts/install-deps.sh
	mkdir -p build && touch $(DEPS_STAMP)

run: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target kestrova
	@# A newcomer's first run shows two playlist windows; a configuration already there is kept.
	@mkdir -p build/demo-root/config
	@[ -e build/demo-root/config/Kestrova.ini ] || printf '[General]\nPlaylistCount=2\n' > build/demo-root/config/Kestrova.ini
	@bash scripts/make-demo-database.sh "$(CURDIR)/build/demo-root"
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
		echo "No display (DISPLAY is not set): kestrova runs on Qt's offscreen platform, so no window shows."; \
		export QT_QPA_PLATFORM=offscreen; \
	fi; \
	build/release/src/shell/kestrova -rootfolder "$(CURDIR)/build/demo-root" -mode playout

test:
	JOBS=$(JOBS) bash scripts/run-tests.sh

# The audio graph's tests under ThreadSanitizer, and the sound cards played from several threads:
# only the sound and audio libraries and their tests are built.
test-sound-tsan: deps
	JOBS=$(JOBS) bash scripts/run-tests.sh sound-tsan

test-tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	mkdir -p build/bench/results
	for b in build/bench/bench/bench_*; do $$b --benchmark_out=build/bench/results/$$(basename $$b).json --benchmark_out_format=json; done
	python3 scripts/bench-summary.py build/bench/results

# A whole broadcast day on the manual clock (the suite runs its first hour), in a Release build.
soak: deps
	cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/soak -j $(JOBS) --target test_soak
	KESTROVA_SOAK_HOURS=24 build/soak/tests/soak/test_soak

# The parsers' libFuzzer programs (build/fuzz/tests/fuzz/fuzz_<target>), built by clang with the
# address and undefined-behaviour sanitizers, each run once on its seeds and kept findings;
# scripts/run-fuzzers.sh (FUZZ_SECONDS per target) fuzzes with them.
fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DKESTROVA_FUZZ=ON -DKESTROVA_BUILD_TESTS=OFF
	cmake --build build/fuzz -j $(JOBS) --target fuzz_all
	FUZZ_SECONDS=0 bash scripts/run-fuzzers.sh

# clang-tidy wants one compile command per file: a configuration without the batched compiles.
lint: deps
	cmake -S . -B build/lint -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_UNITY=OFF
	git diff --name-only --diff-filter=AM main -- '*.cpp' | xargs -r clang-tidy -p build/lint

clean:
	rm -rf build
