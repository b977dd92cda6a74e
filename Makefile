# make test: install what is missing, build everything, run every test under Wine.
# make run:  install and build the same way, then start the tray program under Wine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-posix.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: deps build test run bench clean

deps:
	tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	tools/check-layers.sh
	tools/run-tests.sh $(BUILD)

run: build
	tools/run-demo.sh $(BUILD)

bench: build
	tools/run-bench.sh $(BUILD)

clean:
	-tools/wine-session.sh stop $(BUILD)/wine
	rm -rf $(BUILD)
