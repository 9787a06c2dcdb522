#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

SANITIZE=1
[ "${LUMIVEX_SKIP_SANITIZERS:-0}" = 1 ] && SANITIZE=0

# Under AddressSanitizer and UndefinedBehaviorSanitizer: every test binary that builds without the
# GUI. Line tables are enough for the sanitizers' stack traces; benchmarks are not built here.
# One ctest case per test binary here: thousands of sanitizer start-ups cost more than the tests.
SKIP=
if [ "$SANITIZE" = 1 ]; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DLUMIVEX_SANITIZE=ON -DLUMIVEX_GUI=OFF -DLUMIVEX_BENCH=OFF -DLUMIVEX_TEST_PER_BINARY=ON >/dev/null
  # Those binaries are not built a second time without the sanitizers, except two: the
  # command-line tests run the tool as installed (its C++ runtime differs from the sanitizer
  # build's), and the corpus test holds the readers to a memory limit and reads the largest
  # files only without them.
  SKIP=$(ctest --test-dir build/asan -N -LE nosan | sed -n 's/^ *Test *#[0-9]*: *//p' |
    grep -vxE 'test_cli|test_corpus' | paste -sd';' -)
fi

# The rest without sanitizers: the GUI's tests, the install test, the command-line tool's tests,
# and everything when the sanitizers are skipped. Lightly optimised, without debug information:
# most of a test run is compile time, and -O1 compiles a fifth faster than -O2. Benchmarks are
# built by bench/run.sh, not here. One ctest case per test binary: thousands of process start-ups,
# each loading every image library, cost more than many of the tests (a failing binary still
# prints each failed test by name).
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DLUMIVEX_BENCH=OFF -DLUMIVEX_TEST_PER_BINARY=ON \
  "-DLUMIVEX_TEST_SKIP=$SKIP" >/dev/null
cmake --build build/test -j "$JOBS"
ctest --test-dir build/test --output-on-failure -j "$JOBS" --timeout 600

if [ "$SANITIZE" = 1 ]; then
  cmake --build build/asan -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 900 -LE nosan
fi

# The threaded code that does not go through Qt (image store, multi-image engine and container,
# asynchronous loads and downloads of the I/O layer, the thumbnail view's background loaders)
# once more under ThreadSanitizer.
if [ "$SANITIZE" = 1 ]; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DLUMIVEX_TSAN=ON -DLUMIVEX_GUI=OFF -DLUMIVEX_BENCH=OFF >/dev/null
  cmake --build build/tsan -j "$JOBS" --target test_store test_mio test_container test_io test_mview_loader
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -j "$JOBS" --timeout 300 \
    -R '^(EntryRecord|Formats/StoreRoundTrip|Store|StoreStream|MultiImageEngine|MultiBitmap|LumivexIO|Download|Loader|LoadQueue|DiskCache|ReducedLoading)\.'
fi
