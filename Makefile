# Tarno: `make run` starts it, `make test` runs every test, `make bench`
# prints the benchmark figures. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run

# Everything on PulseAudio, then the tests labelled "sound" again on PipeWire.
test: build
	@tests/session.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	@TARNO_SOUND_SERVER=pipewire tests/session.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L sound

bench: build
	@tests/session.sh scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD)
