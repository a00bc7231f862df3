# The two commands of a newcomer: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

# The program folder `make run` installs into and starts from. The shop's data (database, backups,
# barcodes) lives there, outside the build tree, so a rebuild or `make clean` never touches it.
PROGRAM_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/Brantel-programa

.PHONY: run test fuzz build install-program deps format clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTEL_TESTS=OFF -DBRANTEL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Copies the built program into PROGRAM_DIR (its forms, images and translations beside it); the
# shop's data already there stays as it is.
install-program:
	cmake --install $(BUILD) --prefix "$(PROGRAM_DIR)"

# Installs the program and starts it from its program folder, after putting the per-user key files
# and protected environment in place when they are missing.
run: build
	$(MAKE) --no-print-directory install-program
	cd "$(PROGRAM_DIR)" && ./brantel-provision && ./brantel

# Builds everything (program, drivers, tests, benchmarks) with the sanitizers on and runs the suite.
test: deps
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBRANTEL_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Builds the fuzz targets (clang, in the test build) and runs each for FUZZ_SECONDS seconds;
# what they find is kept in $(TEST_BUILD)/fuzz/findings.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBRANTEL_SANITIZE=ON
	cmake --build $(TEST_BUILD) --target brantel_fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) scripts/fuzz $(TEST_BUILD)/fuzz

format:
	find app korvent tests bench fuzz -name "*.cpp" -o -name "*.h" | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
