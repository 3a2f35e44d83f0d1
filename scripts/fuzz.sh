#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan; preset fuzz, in build/fuzz) and runs each
# for FUZZ_SECONDS (default 60), all at once, from the seed corpora in tests/fuzz/corpus/<target>.
# A crash or a mismatch fails the script; the input that caused it is printed to the log and kept
# in build/fuzz/artifacts.
#   scripts/fuzz.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
# Every target that tests/fuzz/CMakeLists.txt adds, unless some are named.
((${#targets[@]})) ||
  mapfile -t targets < <(sed -n 's/^zelvaro_add_fuzzer(\(fuzz_[a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-$(nproc)}" --target "${targets[@]}"

mkdir -p build/fuzz/artifacts build/fuzz/logs
pids=()
for t in "${targets[@]}"; do
  # The seeds stay as committed; what the run learns goes to a scratch corpus.
  work=build/fuzz/corpus/$t
  mkdir -p "$work"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/bin/$t" "$work" "tests/fuzz/corpus/$t" -max_total_time="$seconds" \
    -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$t-" >"build/fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/logs/$t.log" | grep -o '[0-9]*$')
    echo "$t: ${runs:-?} executions in ${seconds} s, no failure"
  else
    failed=1
    echo "$t FAILED; its log:"
    cat "build/fuzz/logs/$t.log"
    for a in build/fuzz/artifacts/"$t"-*; do
      [[ -e $a ]] || continue
      echo "Reproducer $a (run: build/fuzz/bin/$t $a), bytes:"
      od -An -c "$a" | head -50
    done
  fi
done
exit $failed
