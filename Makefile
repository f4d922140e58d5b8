# Everything a fresh Debian 12 machine needs: `make run` builds and starts the program, `make test` builds
# and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-asan bench clean

deps:
	./scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	$(MAKE) deps
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/melvaro

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The core tests once more, built with AddressSanitizer and UBSan; any report fails the run. Leak reports are
# off: what Qt's and the engine's libraries keep until the process ends is not ours to free.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DMELVARO_ASAN=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target core_tests
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -L core --output-on-failure -j $(JOBS)

bench: build
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
