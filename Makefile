# make run           installs what is missing, builds and starts Vellox
# make test          installs what is missing, builds and runs every test: the
#                    Linux build, then the Windows build, its zip and its
#                    tests under Wine
# make windows       builds both programs for Windows (MinGW-w64, Qt built once
#                    into a cache outside the clone) and the portable zip
#                    $(WINDOWS_BUILD)/vellox-<version>-windows-x64.zip
# make test-windows  make windows, then its tests under Wine
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: all deps deps-windows configure build run run-zero test test-linux \
        windows configure-windows test-windows bench clean

all: build

deps:
	./scripts/install-deps.sh

deps-windows:
	./scripts/install-deps.sh all

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/main_window/vellox

run-zero: build
	./$(BUILD)/main_window/vellox-zero

test: test-linux test-windows

test-linux: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

configure-windows: deps-windows
	JOBS=$(JOBS) ./scripts/windows/configure.sh $(WINDOWS_BUILD)

windows: configure-windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "Windows package: $$(ls -t $(WINDOWS_BUILD)/vellox-*-windows-x64.zip | head -n1)"

test-windows: windows
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/vellox_write_bench

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
