#!/usr/bin/env bash
# The quick loop before every commit: the clang-format check, the Debug build with warnings as
# errors (preset dev, in build/dev), clang-tidy over the files of src/ changed since the last
# commit (scripts/tidy.sh) and every test of dev. scripts/test.sh does this too, in the same
# folder, then clang-tidy over all of src/, the sanitizers, the permission cases, the fuzzers and
# the package.
#   JOBS=4 scripts/check.sh [ctest options...]   e.g. -R tst_cli to run one suite
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

cmake --preset dev >/dev/null
# Any difference fails here; `cmake --build --preset dev --target format` mends it.
cmake --build --preset dev --target check-format
cmake --build --preset dev -j"$jobs"
# After the build: it reads build/dev/compile_commands.json and the moc and ui headers.
JOBS=$jobs scripts/tidy.sh build/dev
ctest --preset dev -j"$jobs" "$@"
