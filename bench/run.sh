#!/usr/bin/env bash
# Times zelvaro-cli (and the window's run, when its bench is built) against two
# floor programs on synthetic data sets of several sizes.
#
#   bench/run.sh [BUILD_DIR]        (default: build-release)
#
# Environment knobs:
#   BENCH_SIZES  keyword counts to try      (default "1000 10000 32767")
#   BENCH_REPS   repetitions per program    (default 5)
#   BENCH_DATA   1: also time zelvaro-cli --data on a data file of the same keywords
#                (10 more columns of ~100-byte cells), beside the run with the keywords alone
#   TMPDIR       where data sets and pages go (needs ~0.7 GB for 32767)
#
# The measure arrays are read back by name, which shellcheck cannot follow.
# shellcheck disable=SC2034
set -euo pipefail
export LC_ALL=C # decimal points in $EPOCHREALTIME, awk and sort

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build-release}
case $build in /*) ;; *) build="$root/$build" ;; esac
sizes=${BENCH_SIZES:-"1000 10000 32767"}
reps=${BENCH_REPS:-5}
with_data=${BENCH_DATA:-0}
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_REPS must be a positive number" >&2; exit 1; }
for n in $sizes; do
    [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_SIZES holds '$n', not a positive number" >&2; exit 1; }
done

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
    if ! cmake -S "$here" -B "$build/bench-only" -DCMAKE_BUILD_TYPE=Release >>"$tmp/build.log" 2>&1 ||
        ! cmake --build "$build/bench-only" -j >>"$tmp/build.log" 2>&1; then
        tail -n 30 "$tmp/build.log" >&2
        log "error: cannot build the floor program"
        exit 1
    fi
    floor=$build/bench-only/bin/zelvaro_floor
fi

# Programs timed, in their first-run order: the rename floor, the read floor, zelvaro-cli and
# the window's run.
progs=(rename read)
cli=$build/bin/zelvaro-cli
window=$build/bin/zelvaro_window_bench
if [[ $build_ok -eq 0 ]]; then
    log "zelvaro-cli and the window bench skipped: the build failed, binaries there would be stale"
else
    if [[ -x $cli ]]; then progs+=(zelvaro); else log "zelvaro-cli not found at $cli: skipped"; fi
    if [[ -x $cli && $with_data == 1 ]]; then progs+=(data); fi
    if [[ -x $window ]]; then progs+=(window); else log "window bench not found at $window: skipped"; fi
fi
has() { [[ " ${progs[*]} " == *" $1 "* ]]; }
drop() {
    local p kept=()
    for p in "${progs[@]}"; do [[ $p == "$1" ]] || kept+=("$p"); done
    progs=("${kept[@]}")
}

# --- helpers -----------------------------------------------------------------
# Median of the numbers on stdin, one a line; prints nothing for none.
median_in() { sort -g | awk '{a[NR]=$1} END { if (NR == 0) exit
    if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
median() { printf '%s\n' "$@" | median_in; }
calc() { awk "BEGIN { $1 }" </dev/null; }
fmt() { calc "printf \"%.${2}f\", $1"; }

# run_one NAME EXPECTED_MIN_FILES CMD...
# Runs CMD into a fresh empty $out; sets last_secs (wall, measured around the process),
# last_kb (peak RSS), last_cpu (user + system) and last_own (the program's own "seconds" line,
# if it printed one). Returns 1 with the reason logged when the run fails.
out=$tmp/out
run_one() {
    local name=$1 want=$2
    shift 2
    rm -rf "$out"
    mkdir "$out"
    sync # earlier runs' writeback must not land in this timing
    local t0 t1 rc=0
    t0=$EPOCHREALTIME
    /usr/bin/time -f '%e %M %U %S' -o "$tmp/time.txt" "$@" >"$tmp/run.out" 2>"$tmp/run.err" || rc=$?
    t1=$EPOCHREALTIME
    if ((rc != 0)); then
        log "error: $name failed (exit $rc):"
        tail -n 20 "$tmp/run.out" "$tmp/run.err" >&2
        return 1
    fi
    local user sys
    read -r _ last_kb user sys < <(tail -n 1 "$tmp/time.txt")
    last_secs=$(fmt "$t1 - $t0" 4)
    last_cpu=$(fmt "$user + $sys" 2)
    last_own=$(awk '$1 == "seconds" { s = $2 } END { print s }' "$tmp/run.out")
    local got
    got=$(find "$out" -maxdepth 1 -type f | wc -l)
    if ((got < want)); then
        log "error: $name wrote $got files, expected at least $want"
        return 1
    fi
}

# --- runs --------------------------------------------------------------------
cpus=$(nproc)
cpu_model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
fs_type=$(df -T "$tmp" | awk 'NR == 2 { print $2 }')
log "machine: $cpus CPUs${cpu_model:+ ($cpu_model)}, $(uname -sr), output on $fs_type"

# Keyed "program,N,repetition"; read back through values() by name.
declare -A secs kb cpu own page_bytes
timed_sizes=()
for n in $sizes; do
    ds=$tmp/ds$n
    data_args=()
    if has data; then data_args=(--data); fi
    python3 "$here/make_dataset.py" "$ds" "$n" --seed 1 "${data_args[@]}"
    rename_cmd=() # set below, once the page size is known
    read_cmd=("$floor" "$ds" "$out")
    cli_cmd=("$cli" --templates "$ds/templates" --content-blocks "$ds/blocks"
        --articles "$ds/articles" --lines "$ds/lines.txt" --index-template "$ds/index.htm"
        --save-folder "$out" --header top.jpg --publisher-id pub-123 --page-type php
        --links 15 --keywords "$ds/keywords.txt" --seed 1 --quiet)
    # The same run with its keywords from the data file instead. Both runs then take the
    # templates that use every column: the data run fills them, the keyword run leaves them.
    if has data; then
        cli_cmd[2]=$ds/data-templates
    fi
    data_cmd=("${cli_cmd[@]}")
    for i in "${!data_cmd[@]}"; do
        if [[ ${data_cmd[$i]} == --keywords ]]; then
            data_cmd[i]=--data
            data_cmd[i + 1]=$ds/data.csv
        fi
    done
    window_cmd=("$window" --templates "$ds/templates" --articles "$ds/articles"
        --content-blocks "$ds/blocks" --lines "$ds/lines.txt" --index-template "$ds/index.htm"
        --save-folder "$out" --keywords "$ds/keywords.txt" --page-type php --links 15)

    # Untimed trial runs warm the caches, check each program works on this data, and measure
    # the average page size, so both floors write as many bytes as the real pages hold.
    size_from="read"
    if has zelvaro; then
        run_one zelvaro-cli "$n" "${cli_cmd[@]}" || exit 1
        size_from=zelvaro
    else
        run_one "read floor" "$n" "${read_cmd[@]}" || exit 1
    fi
    pb=$(find "$out" -maxdepth 1 -name '*.php' ! -name index.php -printf '%s\n' |
        awk '{ s += $1; n++ } END { if (n) printf "%d", s / n }')
    [[ -n $pb && $pb -gt 0 ]] || { log "error: no pages to measure the page size from"; exit 1; }
    page_bytes[$n]=$pb
    log "N=$n average page: $pb bytes (from $size_from)"
    if [[ $size_from == zelvaro ]]; then read_cmd+=("$pb"); fi
    rename_cmd=("$floor" --rename "$ds" "$out" "$pb")
    run_one "rename floor" "$n" "${rename_cmd[@]}" || exit 1
    if [[ $size_from == zelvaro ]]; then run_one "read floor" "$n" "${read_cmd[@]}" || exit 1; fi
    if has window; then
        if ! run_one window "$n" "${window_cmd[@]}"; then
            log "window bench skipped from here on: its trial run failed"
            drop window
        elif [[ -z $last_own ]]; then
            log "window bench skipped from here on: it printed no 'seconds' line"
            drop window
        fi
    fi

    for ((r = 1; r <= reps; r++)); do
        # Rotate the order every repetition so no program always runs first or after the same one.
        k=${#progs[@]}
        order=()
        for ((i = 0; i < k; i++)); do order+=("${progs[(i + r - 1) % k]}"); done
        for who in "${order[@]}"; do
            case $who in
            rename) run_one "rename floor" "$n" "${rename_cmd[@]}" || exit 1 ;;
            read) run_one "read floor" "$n" "${read_cmd[@]}" || exit 1 ;;
            zelvaro) run_one zelvaro-cli "$n" "${cli_cmd[@]}" || exit 1 ;;
            data) run_one "zelvaro-cli --data" "$n" "${data_cmd[@]}" || exit 1 ;;
            window)
                if ! run_one window "$n" "${window_cmd[@]}" || [[ -z $last_own ]]; then
                    log "window bench dropped: a timed run failed"
                    drop window
                    continue
                fi
                own[window,$n,$r]=$last_own
                ;;
            esac
            secs[$who,$n,$r]=$last_secs
            kb[$who,$n,$r]=$last_kb
            cpu[$who,$n,$r]=$last_cpu
            log "N=$n rep $r $who: ${last_secs}s, $((last_kb / 1024)) MB${last_own:+, own figure ${last_own}s}"
        done
    done
    timed_sizes+=("$n")
    rm -rf "$ds" "$out"
done

# --- report ------------------------------------------------------------------
# Values of one measure for a program at one size, one a line, over the repetitions it completed.
values() { # ARRAY PROG N
    local -n arr=$1
    local r
    for ((r = 1; r <= reps; r++)); do
        if [[ -n ${arr[$2,$3,$r]:-} ]]; then printf '%s\n' "${arr[$2,$3,$r]}"; fi
    done
}
median_of() { values "$@" | median_in; } # ARRAY PROG N
max_of() { values "$@" | sort -g | tail -n 1; }
# Median over the repetitions of A/B, each pair from the same repetition.
pair_ratio() { # PROG_A PROG_B N
    local r list=()
    for ((r = 1; r <= reps; r++)); do
        local a=${secs[$1,$3,$r]:-} b=${secs[$2,$3,$r]:-} v
        if [[ -n $a && -n $b ]]; then
            v=$(calc "if ($b > 0) print $a / $b")
            if [[ -n $v ]]; then list+=("$v"); fi
        fi
    done
    if ((${#list[@]})); then fmt "$(median "${list[@]}")" 2; else printf -- '-'; fi
}
med_or_dash() { # ARRAY PROG N DECIMALS
    local v
    v=$(median_of "$1" "$2" "$3")
    if [[ -n $v ]]; then fmt "$v" "$4"; else printf -- '-'; fi
}
ran() { [[ -n $(values secs "$1" "$2") ]]; }
any_ran() { local n; for n in "${timed_sizes[@]}"; do ran "$1" "$n" && return 0; done; return 1; }

label() {
    case $1 in
    rename) echo "rename floor" ;; read) echo "read floor" ;;
    zelvaro) echo "zelvaro-cli" ;; window) echo "window run" ;;
    data) echo "zelvaro-cli --data" ;;
    esac
}

shown=(rename read)
has_cli="" has_window="" has_data=""
if any_ran zelvaro; then shown+=(zelvaro) has_cli=1; fi
if any_ran data; then shown+=(data) has_data=1; fi
if any_ran window; then shown+=(window) has_window=1; fi

echo
echo "Machine: $cpus CPUs${cpu_model:+ ($cpu_model)}, $(uname -sr), output on $fs_type."
echo
head="| N | page bytes |"
rule="|---:|---:|"
for p in "${shown[@]}"; do head+=" $(label "$p") s |"; rule+="---:|"; done
if [[ -n $has_window ]]; then head+=" window s (own figure) |" rule+="---:|"; fi
if [[ -n $has_cli ]]; then head+=" zelvaro-cli / rename floor |" rule+="---:|"; fi
if [[ -n $has_window ]]; then head+=" window / zelvaro-cli |" rule+="---:|"; fi
if [[ -n $has_data ]]; then head+=" --data / keywords alone |" rule+="---:|"; fi
echo "$head"
echo "$rule"
for n in "${timed_sizes[@]}"; do
    row="| $n | ${page_bytes[$n]} |"
    for p in "${shown[@]}"; do row+=" $(med_or_dash secs "$p" "$n" 3) |"; done
    if [[ -n $has_window ]]; then row+=" $(med_or_dash own window "$n" 3) |"; fi
    if [[ -n $has_cli ]]; then row+=" $(pair_ratio zelvaro rename "$n") |"; fi
    if [[ -n $has_window ]]; then row+=" $(pair_ratio window zelvaro "$n") |"; fi
    if [[ -n $has_data ]]; then row+=" $(pair_ratio data zelvaro "$n") |"; fi
    echo "$row"
done
echo
echo "| N | program | median s | pages/s | peak RSS MB | CPU s |"
echo "|---:|---|---:|---:|---:|---:|"
for n in "${timed_sizes[@]}"; do
    for p in "${shown[@]}"; do
        ran "$p" "$n" || continue
        m=$(median_of secs "$p" "$n")
        pps=$(calc "if ($m > 0) printf \"%.0f\", $n / $m; else printf \"-\"")
        mb=$(fmt "$(max_of kb "$p" "$n") / 1024" 1)
        echo "| $n | $(label "$p") | $(fmt "$m" 3) | $pps | $mb | $(med_or_dash cpu "$p" "$n" 2) |"
    done
done
echo
echo "Seconds are medians of $reps runs, wall time measured around each process; ratios are"
echo "medians of the per-repetition ratios. Peak RSS is the largest of the runs; CPU s is the"
echo "median of user plus system seconds (zelvaro composes on a second thread while it writes,"
echo "so it can exceed wall time)."
if [[ -n $has_window ]]; then
    echo "The window's own figure is the run time it reports itself, without start-up and exit."
else
    echo "The window run was not timed (no $(basename "$window") in $build/bin, or it failed)."
fi

# Growth, judged on the two largest sizes, where start-up cost no longer skews the rate.
# Larger folders cost the file system more per file too, so the rename floor's own growth is
# the allowance.
if [[ -n $has_cli ]] && ((${#timed_sizes[@]} >= 2)); then
    na=${timed_sizes[-2]} nb=${timed_sizes[-1]}
    if ran zelvaro "$na" && ran zelvaro "$nb"; then
        fa=$(calc "print $(median_of secs rename "$na") / $na")
        fb=$(calc "print $(median_of secs rename "$nb") / $nb")
        za=$(calc "print $(median_of secs zelvaro "$na") / $na")
        zb=$(calc "print $(median_of secs zelvaro "$nb") / $nb")
        echo
        calc "if ($fa <= 0 || $za <= 0) { print \"Growth: too fast to judge.\"; exit }
            fg = $fb / $fa; zg = $zb / $za
            verdict = (zg <= 1.25 || zg <= fg * 1.15) ? \"linear\" : \"FASTER than linear\"
            printf \"Growth: %s (per-page cost from N=%s to N=%s: zelvaro-cli x%.2f, rename floor x%.2f).\\n\",
                verdict, $na, $nb, zg, fg"
    fi
fi
