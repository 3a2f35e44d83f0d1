#!/usr/bin/env bash
# Times zelvaro-cli --publish-only over SFTP to the test sshd on localhost: the first upload of a
# folder of pages, a second with nothing changed, and a third after one page changed. Each trial
# uses a new server folder and a new upload record; prints the median of BENCH_REPS (3) trials.
#
#   bench/publish.sh [BUILD]        # default build-release (Release, made when missing)
#   BENCH_PAGES=1000 bench/publish.sh
#
# Runs as root: it starts scripts/test-servers.sh in its own run folder and stops it at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-release}
pages=${BENCH_PAGES:-32767}
reps=${BENCH_REPS:-3}

log() { echo "$*" >&2; }

if [[ ! -x $build/bin/zelvaro-cli ]]; then
    log "Building zelvaro-cli in $build (Release)"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELVARO_BUILD_TESTS=OFF \
        -DZELVARO_BUILD_GUI=OFF >/dev/null
    cmake --build "$build" -j4 --target zelvaro-cli >/dev/null
fi
cli=$build/bin/zelvaro-cli

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvaro-publish-bench.XXXXXX")
# The test users read their keys under it.
chmod 0755 "$tmp"
servers=$tmp/servers
cleanUp() {
    "$root/scripts/test-servers.sh" stop "$servers" || true
    rm -rf "$tmp"
}
trap cleanUp EXIT
"$root/scripts/test-servers.sh" start "$servers" >&2
# shellcheck disable=SC1091
source "$servers/servers.env"
mkdir -p "$tmp/home/.ssh"
printf '[127.0.0.1]:%s %s\n' "$ZELVARO_TEST_SSH_PORT" "$(cut -d' ' -f1,2 "$ZELVARO_TEST_SSH_HOST_KEY")" \
    >"$tmp/home/.ssh/known_hosts"

# The pages: a real run of zelvaro-cli on the benchmark's synthetic inputs.
ds=$tmp/ds
site=$tmp/site
mkdir -p "$site"
python3 "$here/make_dataset.py" "$ds" "$pages" --seed 1 >/dev/null
"$cli" --templates "$ds/templates" --content-blocks "$ds/blocks" --articles "$ds/articles" \
    --lines "$ds/lines.txt" --index-template "$ds/index.htm" --save-folder "$site" \
    --page-type html --links 15 --keywords "$ds/keywords.txt" --seed 1 --quiet >/dev/null
files=$(find "$site" -maxdepth 1 -type f | wc -l)
bytes=$(du -sb "$site" | cut -f1)
log "Site: $files files, $((bytes / files)) bytes on average"
first=$(find "$site" -maxdepth 1 -type f -name '*.html' ! -name index.html | sort | sed -n 1p)

# Sets seconds to what the command takes, to the millisecond; a failed upload ends the bench.
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null || { log "Failed: $*"; exit 1; }
    end=$(date +%s.%N)
    seconds=$(echo "$start $end" | awk '{printf "%.3f", $2 - $1}')
}

declare -a firstTimes secondTimes changedTimes
for ((rep = 1; rep <= reps; rep++)); do
    folder=bench-$rep-$RANDOM
    publish=(env HOME="$tmp/home" XDG_DATA_HOME="$tmp/data-$rep" XDG_CONFIG_HOME="$tmp/config"
        "$cli" --save-folder "$site" --publish-only --quiet
        --publish "sftp://$ZELVARO_TEST_KEY_USER@127.0.0.1:$ZELVARO_TEST_SSH_PORT/~/$folder"
        --publish-key "$ZELVARO_TEST_SSH_CLIENT_KEY")
    sync
    timed "${publish[@]}"
    firstTimes+=("$seconds")
    timed "${publish[@]}"
    secondTimes+=("$seconds")
    printf '<!-- changed %s -->\n' "$rep" >>"$first"
    timed "${publish[@]}"
    changedTimes+=("$seconds")
    # Every page arrived whole.
    diff -rq "$site" "$ZELVARO_TEST_KEY_USER_HOME/$folder" >/dev/null ||
        { log "The server's copy differs from the site"; exit 1; }
    rm -rf "${ZELVARO_TEST_KEY_USER_HOME:?}/$folder"
    log "Trial $rep: first ${firstTimes[-1]} s, nothing changed ${secondTimes[-1]} s, one page changed ${changedTimes[-1]} s"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
echo "| $files files over SFTP to localhost ($(nproc) CPUs) | median seconds of $reps |"
echo "|---|---:|"
echo "| first upload | $(median "${firstTimes[@]}") |"
echo "| second upload, nothing changed | $(median "${secondTimes[@]}") |"
echo "| third upload, one page changed | $(median "${changedTimes[@]}") |"
