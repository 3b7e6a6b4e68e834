# The two commands a new machine needs: `make run` and `make test`.
BUILD := build
ASAN_BUILD := build-asan
JOBS := $(shell nproc)
# Tests that draw need a true-colour display, as a player's desktop has.
XVFB := scripts/with-display.sh

# The decoder's fuzzer, built with clang outside CMake; `make fuzz
# FUZZ_SECONDS=600` for a longer run. One process, so one core.
FUZZ_BUILD := fuzz-build
FUZZ_SECONDS ?= 60
FUZZ_SOURCES := tests/fuzz/fuzz_decoder.cpp $(filter-out src/main.cpp,$(wildcard src/*.cpp))
FUZZ_PACKAGES := sdl SDL_image libenet RapidJSON

.PHONY: all deps build run test asan fuzz clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/skarvo

test: build
	$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSKARVO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(XVFB) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz:
	@scripts/install-deps.sh clang libclang-rt-14-dev
	mkdir -p $(FUZZ_BUILD)/corpus
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
		-fsanitize-ignorelist=tests/fuzz/sanitizer-ignore.txt \
		-iquote src $$(pkg-config --cflags $(FUZZ_PACKAGES)) $(FUZZ_SOURCES) \
		$$(pkg-config --libs $(FUZZ_PACKAGES)) -o $(FUZZ_BUILD)/fuzz_decoder
	$(FUZZ_BUILD)/fuzz_decoder -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
		-dict=tests/fuzz/decoder.dict -artifact_prefix=$(FUZZ_BUILD)/ \
		$(FUZZ_BUILD)/corpus tests/fuzz/corpus

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
