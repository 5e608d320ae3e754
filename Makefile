# Thin wrapper around CMake; every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
SAMPLE ?= samples/star.ppm

.PHONY: all deps configure build test demo bench install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Runs polyga on the bundled sample picture; color.jpg is written in $(BUILD)/demo.
demo: build
	@mkdir -p $(BUILD)/demo
	cd $(BUILD)/demo && ../bin/polyga 12 $(abspath $(SAMPLE)) 200 60 0

bench: build
	$(BUILD)/bin/polyga_bench

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
