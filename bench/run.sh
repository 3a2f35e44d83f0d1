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
#                (10 more columns of ~100-byte cells), beside the run with the keywords alone,
#                on every CPU set, first runs only (default 0)
#   BENCH_CPUS   CPU sets, as counts or "all" (default "1 2 all"; a set is CPUs 0..count-1)
#   BENCH_RERUN  1 to time reruns over the pages of the run before, 0 not to (default 1)
#   BENCH_KEEP   1 to time zelvaro-cli --keep-unchanged over the pages of the run before (the
#                same seed, so it must write nothing), 0 not to (default 1)
#   BENCH_CHECK  1 to time --check on one CPU and on all, 0 not to (default 1)
#   BENCH_LOAD   1 to keep BENCH_LOAD_JOBS busy loops running throughout (default 0)
#   BENCH_CLI    a zelvaro-cli to time instead of the build's, e.g. one built from another
#                commit, to set two versions side by side (default: BUILD_DIR/bin/zelvaro-cli)
#   BENCH_WINDOW 0 not to time the window's run (default 1)
#   BENCH_LOAD_JOBS  how many busy loops                (default: the CPU count)
#   BENCH_LOAD_CMD   a command to run over and over instead of the busy loops,
#                    e.g. "make -C ~/other-build -j8 clean all"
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
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_REPS must be a positive number" >&2; exit 1; }
for n in $sizes; do
    [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_SIZES holds '$n', not a positive number" >&2; exit 1; }
done
cpus=$(nproc)
cpu_sets=()
cpu_list=${BENCH_CPUS:-1 2 all}
for c in $cpu_list; do
    if [[ $c == all ]]; then
        c=$cpus
    elif [[ ! $c =~ ^[1-9][0-9]*$ ]]; then
        echo "error: BENCH_CPUS holds '$c', not a CPU count or 'all'" >&2
        exit 1
    fi
    ((c <= cpus)) || { echo "note: BENCH_CPUS asks for $c CPUs, this machine has $cpus: skipped" >&2; continue; }
    [[ " ${cpu_sets[*]} " == *" $c "* ]] || cpu_sets+=("$c")
done
((${#cpu_sets[@]})) || { echo "error: no CPU set left to run on" >&2; exit 1; }
rerun=${BENCH_RERUN:-1}
keep=${BENCH_KEEP:-1}
with_data=${BENCH_DATA:-0}
check=${BENCH_CHECK:-1}
load=${BENCH_LOAD:-0}
load_jobs=${BENCH_LOAD_JOBS:-$cpus}
for v in rerun keep check load; do
    [[ ${!v} == 0 || ${!v} == 1 ]] || { echo "error: BENCH_${v^^} must be 0 or 1" >&2; exit 1; }
done
[[ $with_data == 0 || $with_data == 1 ]] || { echo "error: BENCH_DATA must be 0 or 1" >&2; exit 1; }
[[ $load_jobs =~ ^[1-9][0-9]*$ ]] || { echo "error: BENCH_LOAD_JOBS must be a positive number" >&2; exit 1; }
cases=(fresh)
if ((rerun)); then cases+=(rerun); fi
if ((keep)); then cases+=(keep); fi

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
load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
    for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    load_pids=()
}
trap 'stop_load; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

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
cli=${BENCH_CLI:-$build/bin/zelvaro-cli}
window=$build/bin/zelvaro_window_bench
if [[ ${BENCH_WINDOW:-1} == 0 ]]; then window=; fi
if [[ $build_ok -eq 0 ]]; then
    log "zelvaro-cli and the window bench skipped: the build failed, binaries there would be stale"
else
    if [[ -x $cli ]]; then progs+=(zelvaro); else log "zelvaro-cli not found at $cli: skipped"; fi
    if [[ -x $cli && $with_data == 1 ]]; then progs+=(data); fi
    if [[ -z $window ]]; then
        :
    elif [[ -x $window ]]; then progs+=(window); else log "window bench not found at $window: skipped"; fi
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
# Runs CMD into $out, fresh and empty unless keep_out=1 (a rerun over the pages there); sets
# last_secs (wall, measured around the process), last_kb (peak RSS), last_cpu (user + system),
# last_user, last_sys and last_own (the program's own "seconds" line, if it printed one).
# Exit codes listed in ok_codes count as success. Returns 1 with the reason logged when the
# run fails.
out=$tmp/out
keep_out=0
ok_codes="0"
run_one() {
    local name=$1 want=$2
    shift 2
    if ((!keep_out)); then
        rm -rf "$out"
        mkdir "$out"
    fi
    sync # earlier runs' writeback must not land in this timing
    local t0 t1 rc=0
    t0=$EPOCHREALTIME
    /usr/bin/time -f '%e %M %U %S' -o "$tmp/time.txt" "$@" >"$tmp/run.out" 2>"$tmp/run.err" || rc=$?
    t1=$EPOCHREALTIME
    if [[ " $ok_codes " != *" $rc "* ]]; then
        log "error: $name failed (exit $rc):"
        tail -n 20 "$tmp/run.out" "$tmp/run.err" >&2
        return 1
    fi
    read -r _ last_kb last_user last_sys < <(tail -n 1 "$tmp/time.txt")
    last_secs=$(fmt "$t1 - $t0" 4)
    last_cpu=$(fmt "$last_user + $last_sys" 2)
    last_own=$(awk '$1 == "seconds" { s = $2 } END { print s }' "$tmp/run.out")
    local got
    got=$(find "$out" -maxdepth 1 -type f | wc -l)
    if ((got < want)); then
        log "error: $name wrote $got files, expected at least $want"
        return 1
    fi
}

# The competing load: busy loops (or BENCH_LOAD_CMD over and over), each in a process group of
# its own so that stopping it ends whatever it started.
start_load() {
    local i
    if [[ -n ${BENCH_LOAD_CMD:-} ]]; then
        # shellcheck disable=SC2016 # $1 is the inner shell's
        setsid bash -c 'while :; do eval "$1" >/dev/null 2>&1 || sleep 1; done' _ "$BENCH_LOAD_CMD" &
        load_pids+=("$!")
        log "load: '$BENCH_LOAD_CMD' over and over"
    else
        for ((i = 0; i < load_jobs; i++)); do
            setsid bash -c 'while :; do :; done' &
            load_pids+=("$!")
        done
        log "load: $load_jobs busy loops"
    fi
}
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# --- runs --------------------------------------------------------------------
cpu_model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
fs_type=$(df -T "$tmp" | awk 'NR == 2 { print $2 }')
log "machine: $cpus CPUs${cpu_model:+ ($cpu_model)}, $(uname -sr), output on $fs_type"
load_before=$(loadavg)
if ((load)); then start_load; fi

# Programs run on CPUs 0..count-1 (the list taskset takes); the whole machine's set is also the one the read floor and
# the window run use.
on_cpus() { printf '0-%d' "$(($1 - 1))"; }
# Keyed "program,N:CPUS:CASE,repetition" (CASE fresh, rerun or keep); read back through values()
# by name.
declare -A secs kb cpu usr sys own page_bytes
timed_sizes=()
checked_sizes=()
record() { # WHO KEY
    secs[$1,$2,$r]=$last_secs
    kb[$1,$2,$r]=$last_kb
    cpu[$1,$2,$r]=$last_cpu
    usr[$1,$2,$r]=$last_user
    sys[$1,$2,$r]=$last_sys
}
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
        for c in "${cpu_sets[@]}"; do
            # Rotate the order every repetition so no program always runs first or after the
            # same one. The read floor and the window run only on the whole machine; the data
            # file's run is timed on every set, first runs only.
            here_progs=()
            for p in "${progs[@]}"; do
                if ((c == cpus)) || [[ $p == rename || $p == zelvaro || $p == data ]]; then here_progs+=("$p"); fi
            done
            k=${#here_progs[@]}
            order=()
            for ((i = 0; i < k; i++)); do order+=("${here_progs[(i + r - 1) % k]}"); done
            for who in "${order[@]}"; do
                for case in "${cases[@]}"; do
                    # A rerun writes over the pages the same program has just written; a keep
                    # run finds them all unchanged.
                    if [[ $case == rerun ]]; then
                        [[ $who == rename || $who == zelvaro ]] || continue
                        keep_out=1
                    elif [[ $case == keep ]]; then
                        [[ $who == zelvaro ]] || continue
                        keep_out=1
                        touch "$tmp/before-keep"
                    fi
                    key=$n:$c:$case
                    case $who in
                    rename) run_one "rename floor" "$n" taskset -c "$(on_cpus "$c")" "${rename_cmd[@]}" || exit 1 ;;
                    read) run_one "read floor" "$n" taskset -c "$(on_cpus "$c")" "${read_cmd[@]}" || exit 1 ;;
                    zelvaro)
                        if [[ $case == keep ]]; then
                            run_one "zelvaro-cli --keep-unchanged" "$n" taskset -c "$(on_cpus "$c")" \
                                "${cli_cmd[@]}" --keep-unchanged || exit 1
                            written=$(find "$out" -newer "$tmp/before-keep" | wc -l)
                            if ((written)); then
                                log "error: zelvaro-cli --keep-unchanged changed $written entries of an unchanged folder"
                                exit 1
                            fi
                        else
                            run_one zelvaro-cli "$n" taskset -c "$(on_cpus "$c")" "${cli_cmd[@]}" || exit 1
                        fi
                        ;;
                    data) run_one "zelvaro-cli --data" "$n" taskset -c "$(on_cpus "$c")" "${data_cmd[@]}" || exit 1 ;;
                    window)
                        if ! run_one window "$n" taskset -c "$(on_cpus "$c")" "${window_cmd[@]}" || [[ -z $last_own ]]; then
                            log "window bench dropped: a timed run failed"
                            drop window
                            keep_out=0
                            continue
                        fi
                        own[window,$key,$r]=$last_own
                        ;;
                    esac
                    keep_out=0
                    record "$who" "$key"
                    log "N=$n rep $r ${c} CPU $case $who: ${last_secs}s, $((last_kb / 1024)) MB${last_own:+, own figure ${last_own}s}"
                done
            done
        done
        # --check composes every page and writes nothing: one CPU against all of them.
        if ((check)) && has zelvaro; then
            ok_codes="0 3"
            for c in $( ((r % 2)) && echo "1 $cpus" || echo "$cpus 1"); do
                run_one "zelvaro-cli --check" 0 taskset -c "$(on_cpus "$c")" "${cli_cmd[@]}" --check || exit 1
                record check "$n:$c:check"
                log "N=$n rep $r ${c} CPU --check: ${last_secs}s"
            done
            ok_codes="0"
        fi
    done
    timed_sizes+=("$n")
    if ((check)) && has zelvaro; then checked_sizes+=("$n"); fi
    rm -rf "$ds" "$out"
done
load_after=$(loadavg)
stop_load

# --- report ------------------------------------------------------------------
# Values of one measure for a program under one key (N:CPUS:CASE), one a line, over the
# repetitions it completed.
values() { # ARRAY PROG KEY
    local -n arr=$1
    local r
    for ((r = 1; r <= reps; r++)); do
        if [[ -n ${arr[$2,$3,$r]:-} ]]; then printf '%s\n' "${arr[$2,$3,$r]}"; fi
    done
}
median_of() { values "$@" | median_in; } # ARRAY PROG KEY
max_of() { values "$@" | sort -g | tail -n 1; }
# Median over the repetitions of A/B, each pair from the same repetition.
pair_ratio() { # PROG_A KEY_A PROG_B KEY_B
    local r list=()
    for ((r = 1; r <= reps; r++)); do
        local a=${secs[$1,$2,$r]:-} b=${secs[$3,$4,$r]:-} v
        if [[ -n $a && -n $b ]]; then
            v=$(calc "if ($b > 0) print $a / $b")
            if [[ -n $v ]]; then list+=("$v"); fi
        fi
    done
    if ((${#list[@]})); then fmt "$(median "${list[@]}")" 2; else printf -- '-'; fi
}
med_or_dash() { # ARRAY PROG KEY DECIMALS
    local v
    v=$(median_of "$1" "$2" "$3")
    if [[ -n $v ]]; then fmt "$v" "$4"; else printf -- '-'; fi
}
ran() { [[ -n $(values secs "$1" "$2") ]]; }
any_ran() { local n; for n in "${timed_sizes[@]}"; do ran "$1" "$n:$2" && return 0; done; return 1; }

label() {
    case $1 in
    rename) echo "rename floor" ;; read) echo "read floor" ;;
    zelvaro) echo "zelvaro-cli" ;; window) echo "window run" ;;
    data) echo "zelvaro-cli --data" ;;
    esac
}

whole=$cpus:fresh # the key suffix of the whole machine's first runs
shown=(rename read)
has_cli="" has_window="" has_data=""
if any_ran zelvaro "$whole"; then shown+=(zelvaro) has_cli=1; fi
if any_ran data "$whole"; then shown+=(data) has_data=1; fi
if any_ran window "$whole"; then shown+=(window) has_window=1; fi

echo
echo "Machine: $cpus CPUs${cpu_model:+ ($cpu_model)}, $(uname -sr), output on $fs_type."
if ((load)); then
    echo "Competing load: ${BENCH_LOAD_CMD:-$load_jobs busy loops} throughout."
fi
echo "Load average before: $load_before; after: $load_after."
echo
echo "All $cpus CPUs, fresh output folder:"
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
    key=$n:$whole
    row="| $n | ${page_bytes[$n]} |"
    for p in "${shown[@]}"; do row+=" $(med_or_dash secs "$p" "$key" 3) |"; done
    if [[ -n $has_window ]]; then row+=" $(med_or_dash own window "$key" 3) |"; fi
    if [[ -n $has_cli ]]; then row+=" $(pair_ratio zelvaro "$key" rename "$key") |"; fi
    if [[ -n $has_window ]]; then row+=" $(pair_ratio window "$key" zelvaro "$key") |"; fi
    if [[ -n $has_data ]]; then row+=" $(pair_ratio data "$key" zelvaro "$key") |"; fi
    echo "$row"
done
echo
echo "| N | program | median s | pages/s | peak RSS MB | CPU s |"
echo "|---:|---|---:|---:|---:|---:|"
for n in "${timed_sizes[@]}"; do
    key=$n:$whole
    for p in "${shown[@]}"; do
        ran "$p" "$key" || continue
        m=$(median_of secs "$p" "$key")
        pps=$(calc "if ($m > 0) printf \"%.0f\", $n / $m; else printf \"-\"")
        mb=$(fmt "$(max_of kb "$p" "$key") / 1024" 1)
        echo "| $n | $(label "$p") | $(fmt "$m" 3) | $pps | $mb | $(med_or_dash cpu "$p" "$key" 2) |"
    done
done

if [[ -n $has_cli ]]; then
    echo
    echo "By CPU set (taskset -c 0..CPUs-1) and case; a rerun writes over the pages of the run before,"
    echo "keep is --keep-unchanged over them (same seed: nothing to write; the floor has no such case):"
    echo
    echo "| N | CPUs | case | rename floor s | zelvaro-cli s | zelvaro-cli / rename floor | zelvaro user s | zelvaro sys s | floor sys s | zelvaro peak RSS MB |"
    echo "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|"
    for n in "${timed_sizes[@]}"; do
        for case in "${cases[@]}"; do
            for c in "${cpu_sets[@]}"; do
                key=$n:$c:$case
                ran zelvaro "$key" || continue
                echo "| $n | $c | $case | $(med_or_dash secs rename "$key" 3) | $(med_or_dash secs zelvaro "$key" 3) |" \
                    "$(pair_ratio zelvaro "$key" rename "$key") | $(med_or_dash usr zelvaro "$key" 2) |" \
                    "$(med_or_dash sys zelvaro "$key" 2) | $(med_or_dash sys rename "$key" 2) |" \
                    "$(fmt "$(max_of kb zelvaro "$key") / 1024" 1) |"
            done
        done
    done
    # The whole machine against the smallest set of at least two CPUs, and reruns against
    # first runs, program by program.
    two=""
    for c in "${cpu_sets[@]}"; do if ((c >= 2 && c < cpus)) && [[ -z $two ]]; then two=$c; fi; done
    echo
    for n in "${timed_sizes[@]}"; do
        if [[ -n $two ]] && ran zelvaro "$n:$two:fresh" && ran zelvaro "$n:$whole"; then
            echo "N=$n: zelvaro-cli on $cpus CPUs / on $two: $(pair_ratio zelvaro "$n:$whole" zelvaro "$n:$two:fresh")."
        fi
        for c in "${cpu_sets[@]}"; do
            if ran data "$n:$c:fresh"; then
                echo "N=$n: zelvaro-cli --data / keywords alone on $c CPUs: $(pair_ratio data "$n:$c:fresh" zelvaro "$n:$c:fresh")."
            fi
        done
        if ran zelvaro "$n:$cpus:rerun"; then
            echo "N=$n: rerun / first run on $cpus CPUs: zelvaro-cli $(pair_ratio zelvaro "$n:$cpus:rerun" zelvaro "$n:$whole")," \
                "rename floor $(pair_ratio rename "$n:$cpus:rerun" rename "$n:$whole")."
        fi
        for c in "${cpu_sets[@]}"; do
            if ran zelvaro "$n:$c:keep"; then
                echo "N=$n: --keep-unchanged over an unchanged folder / first run on $c CPUs: zelvaro-cli" \
                    "$(pair_ratio zelvaro "$n:$c:keep" zelvaro "$n:$c:fresh") ($(med_or_dash secs zelvaro "$n:$c:keep" 3) s" \
                    "against $(med_or_dash secs zelvaro "$n:$c:fresh" 3) s)."
            fi
        done
    done
fi

if ((${#checked_sizes[@]})); then
    echo
    echo "--check (composes every page, writes nothing):"
    echo
    echo "| N | 1 CPU s | $cpus CPUs s | $cpus CPUs / 1 CPU | CPU s on $cpus |"
    echo "|---:|---:|---:|---:|---:|"
    for n in "${checked_sizes[@]}"; do
        echo "| $n | $(med_or_dash secs check "$n:1:check" 3) | $(med_or_dash secs check "$n:$cpus:check" 3) |" \
            "$(pair_ratio check "$n:$cpus:check" check "$n:1:check") | $(med_or_dash cpu check "$n:$cpus:check" 2) |"
    done
fi

echo
echo "Seconds are medians of $reps runs, wall time measured around each process; ratios are"
echo "medians of the per-repetition ratios (the programs alternate within a repetition). Peak"
echo "RSS is the largest of the runs; CPU s is the median of user plus system seconds"
echo "(zelvaro composes and writes on several threads, so it can exceed wall time)."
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
    if ran zelvaro "$na:$whole" && ran zelvaro "$nb:$whole"; then
        fa=$(calc "print $(median_of secs rename "$na:$whole") / $na")
        fb=$(calc "print $(median_of secs rename "$nb:$whole") / $nb")
        za=$(calc "print $(median_of secs zelvaro "$na:$whole") / $na")
        zb=$(calc "print $(median_of secs zelvaro "$nb:$whole") / $nb")
        echo
        calc "if ($fa <= 0 || $za <= 0) { print \"Growth: too fast to judge.\"; exit }
            fg = $fb / $fa; zg = $zb / $za
            verdict = (zg <= 1.25 || zg <= fg * 1.15) ? \"linear\" : \"FASTER than linear\"
            printf \"Growth: %s (per-page cost from N=%s to N=%s: zelvaro-cli x%.2f, rename floor x%.2f).\\n\",
                verdict, $na, $nb, zg, fg"
    fi
fi
