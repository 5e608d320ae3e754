# Thin wrapper around CMake; every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
SAMPLE ?= samples/star.ppm

.PHONY: all deps configure build test demo bench install clean asan clang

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

# The stages' benchmarks, then daxoconv against the netpbm tools, cjpeg/djpeg, ImageMagick,
# GraphicsMagick and vips on a generated picture and on BENCH_SMALL small ones, and the thinning
# against scikit-image (BENCH_SIDE=2048 for a quicker run; BENCH_ONLY=TEXT for the conversions
# whose label holds TEXT, or "small", or "thinning"; BENCH_CORES=LIST pins every command there).
BENCH_SIDE ?= 4096
BENCH_ROUNDS ?= 3
BENCH_SMALL ?= 1000
bench: build
	@scripts/install-deps --bench
	$(if $(BENCH_ONLY),,$(BUILD)/bin/polyga_bench)
	bench/compare.py $(BUILD)/bin --side $(BENCH_SIDE) --repeat $(BENCH_ROUNDS) --small $(BENCH_SMALL) \
	  $(if $(BENCH_ONLY),--only '$(BENCH_ONLY)') $(if $(BENCH_CORES),--cores '$(BENCH_CORES)')

install: build
	cmake --install $(BUILD)

# The test suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder.
# A request larger than the sanitizer's allocator serves returns null, as malloc would, so that
# the tests of oversized pictures see the library's own refusal instead of a stop.
ASAN_BUILD ?= build-asan
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPOLYGA_BUILD_BENCHMARKS=OFF \
	  -DCMAKE_C_FLAGS="-O1 $(SANITIZE)" -DCMAKE_CXX_FLAGS="-O1 $(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:detect_stack_use_after_return=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# polyga and its tests built with clang as well, in their own folder (the library comes along; the
# viewer and the benchmarks do not).
CLANG_BUILD ?= build-clang
clang:
	@scripts/install-deps --clang
	@cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DPOLYGA_BUILD_VIEWER=OFF -DPOLYGA_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(CLANG_BUILD) -j$(JOBS) --target polyga app_tests
	$(CLANG_BUILD)/bin/app_tests --gtest_brief=1

clean:
	rm -rf $(BUILD)
