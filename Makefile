# make run  [FILE=path.pdf] [PROFILE=2b]   set up, build, validate a file (the bundled sample by default)
# make test                              set up, build, fuzz each target briefly, type-check the package and its stubs, run the C++ tests (ASan+UBSan) and the Python tests
# make fuzz  [FUZZ_SECONDS=60]           build the libFuzzer targets with clang and run each on fuzz/seeds
# make conformance                       agreement with the conformance-suite sample, per profile and clause
# make bench  [REAL_DOCS=a.pdf ...]       install the peers (bench only), generate large and hostile files; load and validation
#                                        throughput and peak memory (with qpdf), then full validation of the corpus, real documents
#                                        and large files beside pikepdf, PDFBox Preflight and qpdf, and as a multiple of the
#                                        floor (reading each file and inflating every stream once), ending with a summary table;
#                                        first the wheel check (make wheel-check)
# make real-documents                    validate the PDF manuals of a few Debian packages (fetched into build/), beside the floor
# make wheel                             build dist/corvane-*.whl (Release) with the native libraries it needs bundled
# make sdist                             build dist/corvane-*.tar.gz, then install it into a fresh venv and smoke-test it
# make wheel-check                       install the wheel into a fresh venv, smoke-test it, check it needs nothing else
# make producers                         install real PDF/A and PDF/UA producers, generate a document set with each into
#                                        build/producers/ and compare its rejections with tests/producer_expectations.tsv
SHELL := /bin/bash
PYTHON := .venv/bin/python
JOBS ?= $(shell nproc)
FILE ?= samples/sample.pdf
# How long `make test` runs each fuzz target on its seeds.
CI_FUZZ_SECONDS ?= 20
PROFILE ?=
CMAKE_COMMON := -G Ninja -DPython_EXECUTABLE=$(CURDIR)/$(PYTHON)
# Rebuilds in several checkouts share one compiler cache; paths are taken relative to
# the checkout so that they hit it.
CCACHE := $(shell command -v ccache)
ifneq ($(CCACHE),)
CMAKE_COMMON += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
endif

FUZZ_SECONDS ?= 60

.PHONY: setup build build-asan run test check-layers check-types test-fuzz test-cpp test-python fuzz bench \
  bench-setup real-documents conformance clean wheel-setup wheel sdist wheel-check producers producers-setup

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

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=$(CI_FUZZ_SECONDS)

check-layers:
	python3 scripts/check_layers.py

# The package as its users' type checkers see it, the native module's stubs strictly.
check-types: setup
	$(PYTHON) -m mypy python/corvane
	$(PYTHON) -m mypy --strict python/corvane/_corvane.pyi

# The fuzz run comes first so that the test runners' summaries close the output.
test: check-layers check-types test-fuzz test-cpp test-python

build/fuzz/build.ninja: | setup
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_BUILD_PYTHON=OFF

fuzz: build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS)
	mkdir -p build/fuzz/logs
	for target in build/fuzz/fuzz_*; do \
	  [ -f $$target ] && [ -x $$target ] || continue; \
	  name=$$(basename $$target); mkdir -p build/fuzz/corpus/$$name; \
	  if $$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 \
	      build/fuzz/corpus/$$name fuzz/seeds/$$name > build/fuzz/logs/$$name.log 2>&1; then \
	    echo "$$name: $$(tail -n 1 build/fuzz/logs/$$name.log)"; \
	  else \
	    tail -n 60 build/fuzz/logs/$$name.log; echo "$$name: failed (build/fuzz/logs/$$name.log)"; exit 1; \
	  fi; \
	done

conformance: build
	PYTHONPATH=python $(PYTHON) scripts/conformance.py

build/bench/build.ninja: | setup
	cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCH=ON \
	  -DCORVANE_BUILD_PYTHON=OFF

# Real documents measured when installed (Debian's lilypond-doc-pdf); add more with REAL_DOCS=.
REAL_DOCS ?= $(wildcard /usr/share/doc/lilypond/html/Documentation/notation.pdf)
HOSTILE_SHAPES := int-array pages dictionary

bench-setup:
	@scripts/bench_setup.sh

bench: bench-setup build build/bench/build.ninja wheel-check
	cmake --build build/bench -j $(JOBS)
	mkdir -p build/bench-data
	test -f build/bench-data/large-plain.pdf || python3 bench/make_large_pdf.py build/bench-data/large-plain.pdf
	test -f build/bench-data/large-objstm.pdf || \
	  python3 bench/make_large_pdf.py build/bench-data/large-objstm.pdf --object-streams
	test -f build/bench-data/large-figures.pdf || \
	  python3 bench/make_large_pdf.py build/bench-data/large-figures.pdf --pages 24000 --figures
	for shape in $(HOSTILE_SHAPES); do \
	  test -f build/bench-data/hostile-$$shape.pdf || \
	    python3 bench/make_hostile_pdf.py build/bench-data/hostile-$$shape.pdf $$shape; \
	done
	build/bench/bench_load ../shared/corpus/files build/bench-data/large-plain.pdf \
	  build/bench-data/large-objstm.pdf build/bench-data/large-figures.pdf $(REAL_DOCS) \
	  $(foreach shape,$(HOSTILE_SHAPES),build/bench-data/hostile-$(shape).pdf)
	PYTHONPATH=python $(PYTHON) bench/full_bench.py --floor build/bench/stream_floor \
	  --large build/bench-data/large-plain.pdf build/bench-data/large-objstm.pdf \
	  build/bench-data/large-figures.pdf

real-documents: build build/bench/build.ninja
	cmake --build build/bench -j $(JOBS) --target stream_floor
	PYTHONPATH=python $(PYTHON) bench/real_documents.py --floor build/bench/stream_floor

# Release artefacts: the tools come from PyPI into build/wheel-venv (make wheel-setup);
# the compiler cache is shared with the other builds.
WHEEL_PYTHON := build/wheel-venv/bin/python
SKBUILD_CCACHE := $(if $(CCACHE),-Ccmake.define.CMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))

wheel-setup:
	@scripts/venv_install.sh build/wheel-venv requirements-wheel.txt

# auditwheel copies every library outside the manylinux policy into the wheel under a
# mangled name and gives the wheel the oldest policy tag whose glibc has every symbol version
# that it and those libraries use.
wheel: setup wheel-setup
	rm -rf build/wheel-raw dist/corvane-*.whl
	$(WHEEL_PYTHON) -m build --wheel --outdir build/wheel-raw $(SKBUILD_CCACHE) .
	PATH=$(CURDIR)/build/wheel-venv/bin:$$PATH \
	  $(WHEEL_PYTHON) -m auditwheel repair --wheel-dir dist build/wheel-raw/corvane-*.whl
	$(WHEEL_PYTHON) scripts/bundle_licences.py dist/corvane-*.whl

# pip builds the sdist where it unpacks it, under TMPDIR; a compiler-cache base there lets
# that build hit the cache too. --no-cache-dir: never a wheel pip built from it before.
sdist: setup wheel-setup
	rm -rf build/sdist-check dist/corvane-*.tar.gz
	$(WHEEL_PYTHON) -m build --sdist --outdir dist .
	mkdir -p build/sdist-check/tmp
	TMPDIR=$(CURDIR)/build/sdist-check/tmp CCACHE_BASEDIR=$(CURDIR)/build/sdist-check/tmp \
	  scripts/wheel_check.sh dist/corvane-*.tar.gz --no-cache-dir $(SKBUILD_CCACHE)

wheel-check: wheel
	scripts/wheel_check.sh dist/corvane-*.whl

producers-setup:
	@PYTHON=$(PYTHON) scripts/producers_setup.sh

producers: build producers-setup
	PYTHONPATH=python build/producers-venv/bin/python scripts/producers.py

clean:
	rm -rf build python/corvane/_corvane*.so
