# make run           installs what building and running need and is missing
#                    (scripts/deps/build.txt, runtime.txt), builds and starts
#                    Vellox (through X11 when an X server is there, see
#                    docs/wayland.md)
# make test          installs what is missing of every package list (the
#                    tests' tools too), builds and runs every test: the Linux
#                    build, then the Windows build, its zip and its tests
#                    under Wine
# make deps          installs what the Linux build, its tests and the program
#                    need (every list of scripts/deps), make deps-run what the
#                    build and the program alone need
# make package       installs what building, running and packaging need and is
#                    missing (scripts/deps/build.txt, runtime.txt, deb.txt),
#                    builds and makes the Debian package in $(BUILD)/
# make windows       builds both programs for Windows (MinGW-w64, Qt built once
#                    into a cache outside the clone) and the portable zip
#                    $(WINDOWS_BUILD)/vellox-<version>-windows-x64.zip
# make test-windows  make windows, then its tests under Wine
# make test-sanitize the Linux build and every test under the address, leak
#                    and undefined-behaviour sanitizers ($(SANITIZE_BUILD))
# make fuzz          builds the fuzz targets with clang ($(FUZZ_BUILD)) and
#                    runs each for a minute; make fuzz-ci: 15 s each
# make release       the release files of the commit (HEAD) in dist/: the .deb,
#                    the Windows zip, the source tarball and SHA256SUMS
# make check-reproducible
#                    makes the release from two fresh clones of HEAD in two
#                    folders, one after the other, and compares the files
# make check-reliability [RUNS=10] [LOAD=1]
#                    the Linux suite RUNS times in this clone (under a CPU
#                    load on every core with LOAD=1), then per test its
#                    failures, retries and slowest time
# make screenshots   pictures of the real windows (Linux and Wine) into docs/
BUILD ?= build
WINDOWS_BUILD ?= build-windows
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: all deps deps-run deps-windows configure build run run-zero package test test-linux \
        windows configure-windows test-windows test-sanitize fuzz fuzz-ci \
        bench clean release check-reproducible screenshots \
        check-reliability

all: build

deps:
	./scripts/install-deps.sh

deps-run:
	./scripts/install-deps.sh run

deps-windows:
	./scripts/install-deps.sh all

configure: deps-run
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/main_window/vellox

run-zero: build
	./$(BUILD)/main_window/vellox-zero

# The packaging tools first, then the build (configured again, so that it
# finds them) and the package.
package:
	./scripts/install-deps.sh run deb
	$(MAKE) build
	cmake --build $(BUILD) --target package

test: test-linux test-windows

# The tests' packages first, then the build (a recursive make, so that a
# parallel make never runs the build beside the installer).
test-linux: deps
	$(MAKE) build
	./scripts/ctest-run.sh $(BUILD) --output-on-failure -j $(JOBS)

configure-windows: deps-windows
	JOBS=$(JOBS) ./scripts/windows/configure.sh $(WINDOWS_BUILD)

windows: configure-windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "Windows package: $$(ls -t $(WINDOWS_BUILD)/vellox-*-windows-x64.zip | head -n1)"

test-windows: windows
	./scripts/ctest-run.sh $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	BUILD_SANITIZE=$(SANITIZE_BUILD) JOBS=$(JOBS) ./scripts/test-sanitize.sh

fuzz: deps
	BUILD_FUZZ=$(FUZZ_BUILD) JOBS=$(JOBS) ./scripts/fuzz.sh 60

fuzz-ci: deps
	BUILD_FUZZ=$(FUZZ_BUILD) JOBS=$(JOBS) ./scripts/fuzz.sh 15

release: deps-windows
	./scripts/release.sh --jobs $(JOBS)

check-reproducible: deps-windows
	./scripts/check-reproducible.sh --jobs $(JOBS)

RUNS ?= 10
check-reliability: build
	$(if $(filter 1,$(LOAD)),./scripts/install-deps.sh reliability)
	./scripts/check-reliability.py --runs $(RUNS) $(if $(filter 1,$(LOAD)),--load) --jobs $(JOBS) $(BUILD)

screenshots: build windows
	./scripts/screenshots.py $(BUILD) $(WINDOWS_BUILD)

bench: build
	./$(BUILD)/bench/vellox_write_bench

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) build-release dist
