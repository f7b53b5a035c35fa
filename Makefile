# Tarno: `make run` starts it, `make test` runs every test, `make bench`
# prints the benchmark figures. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run

test: build
	@tests/session.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

bench: build
	@tests/session.sh scripts/bench $(BUILD)

# A Debian package of Tarno in $(BUILD) (CPack).
package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
