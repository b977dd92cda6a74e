# make test: install what is missing, build everything (warnings stop it), check the format and the
#            layers, run every test under Wine.
# make run:  install and build the same way, then start the tray program under Wine.
# make fuzz: build the native fuzz targets and run each for FUZZ_SECONDS (60); make test runs each
#            for FUZZ_CHECK_SECONDS (2) over its checked-in corpus.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_CHECK_SECONDS ?= 2
CMAKE_ARGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-posix.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: deps build test run bench fuzz clean

deps:
	tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	tools/check-format.sh
	tools/check-layers.sh
	FUZZ_SECONDS=$(FUZZ_CHECK_SECONDS) JOBS=$(JOBS) tools/run-fuzz.sh $(BUILD) --check
	tools/run-tests.sh $(BUILD)

run: build
	tools/run-demo.sh $(BUILD)

fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) tools/run-fuzz.sh $(BUILD) $(FUZZ_TARGETS)

bench: build
	tools/run-bench.sh $(BUILD)

clean:
	-tools/wine-session.sh stop $(BUILD)/wine
	rm -rf $(BUILD)
