#!/usr/bin/env bash
# Times zelvaro-cli against the floor program (file I/O only) on synthetic
# data sets of several sizes.
#
#   bench/run.sh [BUILD_DIR]        (default: build-release)
#
# Environment knobs:
#   BENCH_SIZES  keyword counts to try      (default "1000 10000 32767")
#   BENCH_REPS   repetitions per program    (default 3)
#   TMPDIR       where data sets and pages go (needs ~0.5 GB for 32767)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build-release}
case $build in /*) ;; *) build="$root/$build" ;; esac
sizes=${BENCH_SIZES:-"1000 10000 32767"}
reps=${BENCH_REPS:-3}

log() { printf '%s\n' "$*" >&2; }

# --- /usr/bin/time -----------------------------------------------------------
if [[ ! -x /usr/bin/time ]]; then
    if [[ $(id -u) -eq 0 ]]; then
        log "installing /usr/bin/time (Debian package 'time')"
        apt-get install -y time >/dev/null 2>&1 ||
            { apt-get update >/dev/null && apt-get install -y time >/dev/null; }
    else
        log "error: /usr/bin/time is missing; install the Debian package 'time'"
        exit 1
    fi
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvaro-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# --- build -------------------------------------------------------------------
build_ok=1
# A configure that failed leaves a cache but no build files: configure again.
if [[ ! -f $build/CMakeCache.txt || (! -f $build/Makefile && ! -f $build/build.ninja) ]]; then
    log "configuring $build (Release)"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$tmp/build.log" 2>&1 || build_ok=0
fi
if [[ $build_ok -eq 1 ]]; then
    log "building $build"
    cmake --build "$build" -j >>"$tmp/build.log" 2>&1 || build_ok=0
fi
if [[ $build_ok -eq 0 ]]; then
    tail -n 30 "$tmp/build.log" >&2
    log "warning: project build failed"
fi

floor=$build/bin/zelvaro_floor
if [[ ! -x $floor ]]; then
    # Top-level project does not build it (yet): build bench/ on its own.
    log "building the floor program from bench/ alone"
    cmake -S "$here" -B "$build/bench-only" -DCMAKE_BUILD_TYPE=Release >>"$tmp/build.log" 2>&1 &&
        cmake --build "$build/bench-only" -j >>"$tmp/build.log" 2>&1 ||
        { tail -n 30 "$tmp/build.log" >&2; log "error: cannot build the floor program"; exit 1; }
    floor=$build/bench-only/bin/zelvaro_floor
fi

cli=$build/bin/zelvaro-cli
have_cli=1
if [[ $build_ok -eq 0 ]]; then
    have_cli=0
    log "zelvaro-cli skipped: the build failed, a binary there would be stale"
elif [[ ! -x $cli ]]; then
    have_cli=0
    log "zelvaro-cli not found at $cli: timing the floor program only"
fi

# --- helpers -----------------------------------------------------------------
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {
    if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
maxof() { printf '%s\n' "$@" | sort -g | tail -n 1; }

# run_one NAME EXPECTED_MIN_FILES CMD... ; sets last_secs, last_kb and last_cpu (user + system)
out=$tmp/out
run_one() {
    local name=$1 want=$2
    shift 2
    rm -rf "$out"
    mkdir "$out"
    sync # earlier runs' writeback must not land in this timing
    if ! /usr/bin/time -f '%e %M %U %S' -o "$tmp/time.txt" "$@" >"$tmp/run.out" 2>"$tmp/run.err"; then
        log "error: $name failed:"
        tail -n 20 "$tmp/run.out" "$tmp/run.err" >&2
        exit 1
    fi
    read -r last_secs last_kb last_user last_sys < <(tail -n 1 "$tmp/time.txt")
    last_cpu=$(awk -v u="$last_user" -v s="$last_sys" 'BEGIN {printf "%.2f", u + s}')
    local got
    got=$(find "$out" -maxdepth 1 -type f | wc -l)
    if ((got < want)); then
        log "error: $name wrote $got files, expected at least $want"
        exit 1
    fi
}

# --- runs --------------------------------------------------------------------
log "machine: $(nproc) CPUs, $(uname -sr), output on $(df -T "$tmp" | awk 'NR==2 {print $2}')"
declare -A f_secs f_kb z_secs z_kb f_cpu z_cpu
for n in $sizes; do
    ds=$tmp/ds$n
    python3 "$here/make_dataset.py" "$ds" "$n" --seed 1
    cli_cmd=("$cli" --templates "$ds/templates" --content-blocks "$ds/blocks"
        --articles "$ds/articles" --lines "$ds/lines.txt" --index-template "$ds/index.htm"
        --save-folder "$out" --header top.jpg --publisher-id pub-123 --page-type php
        --links 15 --keywords "$ds/keywords.txt" --seed 1 --quiet)
    # One untimed run of zelvaro-cli warms the caches and measures its average page size, so
    # the floor writes as many bytes as the real pages hold.
    page_bytes=
    if [[ $have_cli -eq 1 ]]; then
        rm -rf "$out" && mkdir -p "$out"
        "${cli_cmd[@]}" >/dev/null
        page_bytes=$(find "$out" -name '*.php' ! -name index.php -printf '%s\n' |
            awk '{ s += $1; n++ } END { if (n) printf "%d", s / n }')
        log "N=$n average page: $page_bytes bytes"
    fi
    floor_cmd=("$floor" "$ds" "$out" $page_bytes)
    for ((r = 1; r <= reps; r++)); do
        # Swap the order every repetition so neither side always runs first.
        order="floor zelvaro"
        ((r % 2 == 0)) && order="zelvaro floor"
        for who in $order; do
            if [[ $who == floor ]]; then
                run_one floor "$n" "${floor_cmd[@]}"
                f_secs[$n]+="$last_secs "
                f_kb[$n]+="$last_kb "
                f_cpu[$n]+="$last_cpu "
            elif [[ $have_cli -eq 1 ]]; then
                run_one zelvaro-cli "$n" "${cli_cmd[@]}"
                z_secs[$n]+="$last_secs "
                z_kb[$n]+="$last_kb "
                z_cpu[$n]+="$last_cpu "
            else
                continue
            fi
            log "N=$n rep $r $who: ${last_secs}s, $((last_kb / 1024)) MB"
        done
    done
    rm -rf "$ds" "$out"
done

# --- report ------------------------------------------------------------------
echo
printf '%7s %10s %10s %7s %10s %9s %9s %10s %10s\n' N floor_s zelvaro_s ratio pages/s zel_MB floor_MB \
    floor_cpu zel_cpu
for n in $sizes; do
    fm=$(median ${f_secs[$n]})
    fmb=$(awk -v k="$(maxof ${f_kb[$n]})" 'BEGIN {printf "%.1f", k / 1024}')
    if [[ $have_cli -eq 1 ]]; then
        zm=$(median ${z_secs[$n]})
        zmb=$(awk -v k="$(maxof ${z_kb[$n]})" 'BEGIN {printf "%.1f", k / 1024}')
        ratio=$(awk -v z="$zm" -v f="$fm" 'BEGIN {if (f > 0) printf "%.1f", z / f; else print "n/a"}')
        pps=$(awk -v z="$zm" -v n="$n" 'BEGIN {if (z > 0) printf "%.0f", n / z; else print "n/a"}')
    else
        zm=- zmb=- ratio=- pps=-
    fi
    fcpu=$(median ${f_cpu[$n]})
    zcpu=$( [[ -n ${z_cpu[$n]:-} ]] && median ${z_cpu[$n]} || echo n/a)
    printf '%7s %10s %10s %7s %10s %9s %9s %10s %10s\n' "$n" "$fm" "$zm" "$ratio" "$pps" "$zmb" "$fmb" \
        "$fcpu" "$zcpu"
done
echo "(seconds are medians of $reps runs, MB is the largest peak RSS; time resolution is 0.01 s;"
echo " cpu is user plus system seconds: zelvaro composes on a second thread while it writes)"

echo
echo "Seconds per 1000 pages:"
printf '%7s %10s %10s\n' N floor zelvaro
prev_n="" last_n="" prev_f="" last_f="" prev_z="" last_z=""
for n in $sizes; do
    fper=$(awk -v t="$(median ${f_secs[$n]})" -v n="$n" 'BEGIN {printf "%.4f", t * 1000 / n}')
    zper=-
    if [[ $have_cli -eq 1 ]]; then
        zper=$(awk -v t="$(median ${z_secs[$n]})" -v n="$n" 'BEGIN {printf "%.4f", t * 1000 / n}')
    fi
    printf '%7s %10s %10s\n' "$n" "$fper" "$zper"
    prev_n=$last_n prev_f=$last_f prev_z=$last_z
    last_n=$n last_f=$fper last_z=$zper
done
if [[ $have_cli -eq 0 ]]; then
    echo "zelvaro-cli was not built: only the floor program was timed."
elif [[ -n $prev_n ]]; then
    # Judged on the two largest sizes, where start-up cost no longer skews the
    # rate. Larger directories cost the file system more per file too, so the
    # floor's own growth is the allowance.
    awk -v fa="$prev_f" -v fb="$last_f" -v za="$prev_z" -v zb="$last_z" \
        -v na="$prev_n" -v nb="$last_n" 'BEGIN {
        if (fa <= 0 || za <= 0) { print "Growth: too fast to judge at this time resolution."; exit }
        fg = fb / fa; zg = zb / za
        verdict = (zg <= 1.25 || zg <= fg * 1.15) ? "linear" : "FASTER than linear"
        printf "Growth: %s (per-page cost from N=%s to N=%s: zelvaro x%.2f, floor x%.2f).\n",
            verdict, na, nb, zg, fg
    }'
fi
