# make run  [FILE=path.pdf] [PROFILE=2b]   set up, build, validate a file (the bundled sample by default)
# make test                              set up, build, run the C++ tests (ASan+UBSan) and the Python tests
SHELL := /bin/bash
PYTHON := .venv/bin/python
JOBS ?= $(shell nproc)
FILE ?= samples/sample.pdf
PROFILE ?=
CMAKE_COMMON := -G Ninja -DPython_EXECUTABLE=$(CURDIR)/$(PYTHON)

.PHONY: setup build build-asan run test test-cpp test-python fuzz clean

setup:
	@scripts/setup.sh

build/release/build.ninja: | setup
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_LIBRARY_OUTPUT_DIRECTORY=$(CURDIR)/python/corvane

build: setup build/release/build.ninja
	cmake --build build/release -j $(JOBS)

build/asan/build.ninja: | setup
	cmake -S . -B build/asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_PYTHON=OFF

build-asan: setup build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

run: build
	PYTHONPATH=python $(PYTHON) -m corvane "$(FILE)" $(if $(PROFILE),--profile $(PROFILE))

test-cpp: build-asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)

test-python: build
	PYTHONPATH=python $(PYTHON) -m pytest -q tests/python

test: test-cpp test-python

clean:
	rm -rf build python/corvane/_corvane*.so
