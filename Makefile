# Tarno: `make run` starts it, `make test` runs every test, `make bench`
# prints the benchmark figures. Each installs what is missing first.
BUILD ?= build
# Extra CMake options, e.g. CMAKE_FLAGS=-DTARNO_WARNINGS_AS_ERRORS=ON
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run

# Everything on PulseAudio, then the tests labelled "sound" again on PipeWire.
# The private PipeWire runs without realtime scheduling, and on a busy machine
# its graph can skip a period (5 ms) inside a clip that the tests measure; a
# test gets a second run there, and one that fails twice fails.
test: build
	@tests/session.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	@TARNO_SOUND_SERVER=pipewire tests/session.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L sound \
	  --repeat until-pass:2

bench: build
	@tests/session.sh scripts/bench $(BUILD)

# A Debian package of Tarno in $(BUILD) (CPack).
package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)

# --- Sanitizers and fuzzing ----------------------------------------------
# `make test-sanitize`: the program and every test built with AddressSanitizer
# and UndefinedBehaviorSanitizer in a second folder and run there; any report
# fails its test (tests/sanitizers/). `make fuzz`: each libFuzzer harness of
# tests/fuzz/ runs FUZZ_SECONDS in a clang folder; crashing inputs are kept in
# $(FUZZ_BUILD)/crashes/<harness>/.
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_HARNESSES ?= list_file ini_file text_codec chunk_image audio_decode web_address

.PHONY: test-sanitize fuzz

test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@tests/session.sh ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

fuzz:
	@scripts/install-deps fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_harnesses
	@tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_HARNESSES)
