# The two commands a new machine needs: `make run` and `make test`.
BUILD := build
ASAN_BUILD := build-asan
JOBS := $(shell nproc)
# Tests that draw need a true-colour display, as a player's desktop has.
XVFB := scripts/with-display.sh

.PHONY: all deps build run test asan clean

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
