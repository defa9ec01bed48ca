# Set-up, build and tests in two commands: `make run` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
SDL2_BUILD ?= build-sdl2
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= tune_fuzz bmp_fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test test-tsan build deps test-deps bench package clean fuzz fuzz-deps

deps:
	sh scripts/install-deps.sh build run

test-deps:
	sh scripts/install-deps.sh build run test

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/chess

test: test-deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DCHESS_SANITIZE=ON -DCHESS_BENCHMARKS=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	if grep -q '^CHESS_SDL_BUILT:INTERNAL=3$$' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(SDL2_BUILD) $(CMAKE_FLAGS) -DCHESS_SDL=2 -DCHESS_BENCHMARKS=OFF && \
	  cmake --build $(SDL2_BUILD) -j $(JOBS) && \
	  ctest --test-dir $(SDL2_BUILD) --output-on-failure -j $(JOBS) -E '$(PROGRAM_TESTS)'; \
	fi

# The built program's own tests in real windows and servers, which the
# in-process runs leave out: on SDL 2 beside a build on SDL 3 (the end of
# `make test`), and under ThreadSanitizer (not part of `make test`).
PROGRAM_TESTS = RealWindow|XProtocol|Xprotocol|Desktop|Sway|Mutter|Process|SoundServer|Package|package
test-tsan: test-deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DCHESS_TSAN=ON -DCHESS_BENCHMARKS=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -E '$(PROGRAM_TESTS)'

fuzz-deps:
	sh scripts/install-deps.sh build run fuzz

# Each libFuzzer target for FUZZ_SECONDS, under ASan and UBSan; FUZZ_MERGE=1
# then merges what they found into tests/fuzz/corpus.
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHESS_FUZZ=ON \
	  -DCHESS_TESTS=OFF -DCHESS_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	for target in $(FUZZ_TARGETS); do \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	    sh tests/fuzz/run.sh $(FUZZ_BUILD) $$target $(FUZZ_SECONDS) $(if $(FUZZ_MERGE),--merge) || exit 1; \
	done

bench: build
	./$(BUILD)/chess_bench

# $(BUILD)/shakhmaty_<version>_<arch>.deb, from the same build.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(SDL2_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
