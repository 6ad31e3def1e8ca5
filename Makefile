# A thin front for CMake; the build types are in CMakePresets.json.

JOBS ?= $(shell nproc)
SOURCES = $(shell find $(wildcard apps bench fuzz include platform src tests) \
                       -name '*.h' -o -name '*.cpp')

.PHONY: all demo setup sysroot test check check-format check-package check-programs format tidy \
        bench bench-instructions bench-instructions-arm64 bench-outputs census coverage fuzz soak \
        soak-faults clean
.NOTPARALLEL:

all: build-release

setup:
	@scripts/setup.sh

sysroot: setup
	@scripts/arm64_sysroot.sh

build-%: setup
	cmake --preset $* --log-level=WARNING
	cmake --build --preset $* -j $(JOBS)

test-%: build-%
	ctest --preset $* -j $(JOBS)

demo: setup
	cmake --preset release --log-level=WARNING
	cmake --build --preset release -j $(JOBS) --target preview_host
	build/release/bin/preview_host --compare --level 4 --out build/demo.png
	@echo "Before and after: $(CURDIR)/build/demo.png"

test: test-release

check: check-format check-programs check-package test-asan test-tsan test-fuzz sysroot test-arm64

check-format: setup
	@clang-format --dry-run --Werror $(SOURCES)

# Every OpenCL program, with each set of options that the runtime builds it with, compiled offline
# for processors with and without 512-bit registers.
check-programs: setup
	JOBS=$(JOBS) scripts/check_cl_programs.py

check-package: build-release
	JOBS=$(JOBS) scripts/check_package.sh

format: setup
	@clang-format -i $(SOURCES)

tidy: build-release
	run-clang-tidy -quiet -j $(JOBS) -p build/release '$(CURDIR)/(src|platform|apps)/'

bench: build-release
	cmake --build --preset release -j $(JOBS) --target zolvic_bench
	build/release/bin/zolvic_bench $(BENCH_FLAGS)

# Instructions a CPU-only frame, under callgrind; WIDTHS="960 1440 2560" shows the cost a pixel.
WIDTHS ?= 1440
bench-instructions: build-release
	cmake --build --preset release -j $(JOBS) --target preview_frames
	scripts/frame_instructions.sh build/release/bin/preview_frames $(WIDTHS)

# The same count for the arm64 build under qemu, as the phone's cores run it; PROFILE=30 adds the
# functions that cost the most.
bench-instructions-arm64: sysroot
	cmake --preset arm64 --log-level=WARNING -DZOLVIC_BUILD_BENCH=ON
	cmake --build --preset arm64 -j $(JOBS) --target preview_frames
	scripts/frame_instructions_arm64.sh build/arm64 $(WIDTHS)

# The output planes of every frame of made scenes, and of the scene folders in SCENES, in OUT: what
# a change that must not alter the pictures is compared by, with cmp.
OUT ?= build/outputs
bench-outputs: build-release
	cmake --build --preset release -j $(JOBS) --target preview_frames
	build/release/bin/preview_frames write $(OUT) $(SCENES)

# Every failure report the release tests make, one line each: status, function and text, by tab.
census: build-release
	rm -f build/census.tsv
	REPORT_CENSUS=$(CURDIR)/build/census.tsv ctest --preset release -j $(JOBS)

# The tests, built with GCC's coverage counters in build/coverage; gcov reads what they ran.
coverage: setup
	find build/coverage -name '*.gcda' -delete 2>/dev/null || true
	$(MAKE) test-coverage

# One of param_file, calibration, cpu_cache and program_cache; findings land in build/fuzz.
FUZZER ?= param_file
FUZZ_SECONDS ?= 600
fuzz: build-fuzz
	cd build/fuzz && bin/$(FUZZER)_fuzzer --seeds=corpus/$(FUZZER) corpus/$(FUZZER) \
	  -max_total_time=$(FUZZ_SECONDS) -timeout=60 -close_fd_mask=1

soak: build-release
	ZOLVIC_LONG_SOAK=1 build/release/bin/pipeline_test --gtest_filter='Soak*'

# Faults injected at random into 10,000 frames of each configuration; prints a table of each run.
SOAK_FRAMES ?= 10000
soak-faults: build-release
	ZOLVIC_FAULT_SOAK_FRAMES=$(SOAK_FRAMES) build/release/bin/pipeline_test --gtest_filter='FaultSoak*'

clean:
	rm -rf build
