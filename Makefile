# The two commands of a newcomer: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: run test fuzz build deps format clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTEL_TESTS=OFF -DBRANTEL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Starts the program from its program folder, which holds its forms and images, after putting the
# per-user key files and protected environment in place when they are missing.
run: build
	cd $(BUILD)/bin && ./brantel-provision && ./brantel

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
