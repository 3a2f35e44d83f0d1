#!/usr/bin/env bash
# Times zelvaro-cli --check with the measure of how alike the pages are and without it
# (--similarity-limit 0), on 1 CPU, 2 CPUs and every CPU (taskset), and prints medians.
#
#   bench/check.sh [BUILD_DIR]      (default: build-release)
#
# Environment knobs:
#   BENCH_SIZE   keyword count              (default 32767)
#   BENCH_REPS   repetitions per case       (default 5)
#   BENCH_SPIN   1: check with --spin too (the data set holds no spun text: it times the reading)
#   BENCH_LOAD   1: keep one busy loop pinned to each CPU (taskset) from the first timing to the
#                last, so that every CPU a check runs on is shared alike (loops left to the
#                scheduler move between CPUs, and the figures with them)
#   TMPDIR       where the data set goes
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build-release}
case $build in /*) ;; *) build="$root/$build" ;; esac
n=${BENCH_SIZE:-32767}
reps=${BENCH_REPS:-5}
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_REPS must be a positive number" >&2; exit 1; }
[[ $n =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_SIZE must be a positive number" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "error: /usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }
command -v taskset >/dev/null || { echo "error: taskset is missing (Debian package 'util-linux')" >&2; exit 1; }

if [[ ! -x $build/bin/zelvaro-cli ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target zelvaro-cli >/dev/null
fi
cli=$build/bin/zelvaro-cli

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvaro-check-bench.XXXXXX")
# Each busy loop runs in a process group of its own, ended with the script.
load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap 'stop_load; rm -rf "$tmp"' EXIT
ds=$tmp/ds
python3 "$here/make_dataset.py" "$ds" "$n" --seed 1 >/dev/null
mkdir "$tmp/out"
args=(--templates "$ds/templates" --content-blocks "$ds/blocks" --articles "$ds/articles"
    --lines "$ds/lines.txt" --index-template "$ds/index.htm" --save-folder "$tmp/out"
    --header top.jpg --publisher-id pub-123 --page-type php --links 15
    --keywords "$ds/keywords.txt" --seed 1 --quiet --check)
if [[ ${BENCH_SPIN:-0} == 1 ]]; then args+=(--spin); fi

all=$(nproc)
cpu_sets=("0" "0,1" "0-$((all - 1))")
cpu_names=(1 2 "$all")

# One timed check: "seconds rss_kb" on stdout. Exit code 3 (findings) is expected.
run_one() { # cpus limit
    local start end code
    start=$EPOCHREALTIME
    code=0
    taskset -c "$1" /usr/bin/time -f '%M' -o "$tmp/time" "$cli" "${args[@]}" \
        --similarity-limit "$2" >"$tmp/stdout" 2>"$tmp/stderr" || code=$?
    end=$EPOCHREALTIME
    if [[ $code -ne 0 && $code -ne 3 ]]; then
        echo "error: zelvaro-cli --check exited $code" >&2
        cat "$tmp/stderr" >&2
        exit 1
    fi
    awk -v s="$start" -v e="$end" -v m="$(tail -n1 "$tmp/time")" 'BEGIN { printf "%.3f %d\n", e - s, m }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ ${BENCH_LOAD:-0} == 1 ]]; then
    for ((cpu = 0; cpu < all; cpu++)); do
        setsid taskset -c "$cpu" bash -c 'while :; do :; done' &
        load_pids+=("$!")
    done
fi
echo "zelvaro-cli --check on $n keywords, $reps runs each, medians; CPUs: $all"
if ((${#load_pids[@]})); then echo "Competing load: a busy loop pinned to each CPU."; fi
echo
echo "| CPUs | without (s) | with (s) | with / without | RSS without (MB) | RSS with (MB) | RSS above (KB per page) |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
run_one "0-$((all - 1))" 85 >/dev/null # warms the caches
for i in "${!cpu_sets[@]}"; do
    : >"$tmp/without" && : >"$tmp/with" && : >"$tmp/ratio" && : >"$tmp/rss0" && : >"$tmp/rss1"
    for ((r = 0; r < reps; r++)); do
        # Alternate which runs first, so neither always follows the other.
        if ((r % 2)); then
            read -r s1 m1 < <(run_one "${cpu_sets[$i]}" 85)
            read -r s0 m0 < <(run_one "${cpu_sets[$i]}" 0)
        else
            read -r s0 m0 < <(run_one "${cpu_sets[$i]}" 0)
            read -r s1 m1 < <(run_one "${cpu_sets[$i]}" 85)
        fi
        echo "$s0" >>"$tmp/without"
        echo "$s1" >>"$tmp/with"
        awk -v a="$s1" -v b="$s0" 'BEGIN { printf "%.4f\n", a / b }' >>"$tmp/ratio"
        echo "$m0" >>"$tmp/rss0"
        echo "$m1" >>"$tmp/rss1"
    done
    rss0=$(sort -g "$tmp/rss0" | tail -n1)
    rss1=$(sort -g "$tmp/rss1" | tail -n1)
    awk -v c="${cpu_names[$i]}" -v w0="$(median <"$tmp/without")" -v w1="$(median <"$tmp/with")" \
        -v q="$(median <"$tmp/ratio")" -v m0="$rss0" -v m1="$rss1" -v n="$n" \
        'BEGIN { printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f |\n", c, w0, w1, q, m0 / 1024, m1 / 1024, (m1 - m0) / n }'
done
echo
echo "Target: with / without at most 2; RSS above at most 30 MB + 1 KB per page ($(awk -v n="$n" 'BEGIN { printf "%.2f", (30 * 1024 + n) / n }') KB per page at this size)."
