#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Zelvaro and runs every test, then the core tests
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, and the run's tests under
# ThreadSanitizer (pages are composed on a second thread), the permission cases as an ordinary
# user, and the fuzz targets for a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=Debug -DZELVARO_WERROR=ON
# Any difference from clang-format fails the run; `cmake --build build/ci --target format` mends it.
cmake --build build/ci --target check-format
cmake --build build/ci -j"$jobs"
(cd build/ci && ctest --output-on-failure -j"$jobs")
# Root passes every permission check: those cases run again as an ordinary user.
scripts/permission-tests.sh build/ci

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZELVARO_WERROR=ON \
  -DZELVARO_SANITIZE=ON -DZELVARO_BUILD_GUI=OFF
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZELVARO_WERROR=ON -DZELVARO_TSAN=ON \
  -DZELVARO_BUILD_GUI=OFF
cmake --build build/tsan -j"$jobs" --target tst_run tst_composition tst_cli zelvaro-cli
(cd build/tsan &&
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../../tests/tsan.supp \
  ctest --output-on-failure -j"$jobs" -R 'tst_(run|composition|cli)$')

# Each fuzz target for a minute (all at once), with clang's libFuzzer, ASan and UBSan.
FUZZ_SECONDS=60 scripts/fuzz.sh
