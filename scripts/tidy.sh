#!/usr/bin/env bash
# clang-tidy 14 with the checks of .clang-tidy over the C++ files of src/, through a build
# folder's compile_commands.json (the moc and ui headers must be built). Any finding fails.
#   scripts/tidy.sh [--all] [build folder]   default: build/dev
# Without --all, only the files changed against the last commit (and new ones) are checked: a
# source file, or a header through its own source file and the sources that include it. A
# translation unit takes several seconds, so scripts/check.sh checks those, scripts/test.sh all.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

all=false
if [[ ${1-} == --all ]]; then
  all=true
  shift
fi
build=${1:-build/dev}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "No $build/compile_commands.json: configure and build $build first." >&2
  exit 1
fi

# run-clang-tidy takes regular expressions, matched against the paths of compile_commands.json;
# a file the build does not compile is left out.
escaped() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }
patterns=()
if $all; then
  patterns=("^$(escaped "$PWD")/src/")
  echo "clang-tidy: every file of src/"
else
  mapfile -t changed < <({
    git diff --name-only --diff-filter=d HEAD -- 'src/*.cpp' 'src/*.h'
    git ls-files --others --exclude-standard -- 'src/*.cpp' 'src/*.h'
  } | sort -u)
  sources=()
  for file in "${changed[@]}"; do
    if [[ $file == *.cpp ]]; then
      sources+=("$file")
      continue
    fi
    [[ ! -f ${file%.h}.cpp ]] || sources+=("${file%.h}.cpp")
    # Included as "Name.h" beside it or as "layer/Name.h" from anywhere.
    name=$(basename "$file")
    mapfile -t includers < <(git grep -l --untracked -F -e "/$name\"" -e "#include \"$name\"" \
      -- 'src/*.cpp' || true)
    sources+=("${includers[@]}")
  done
  if ((${#sources[@]} == 0)); then
    echo "clang-tidy: no C++ file of src/ changed since the last commit"
    exit 0
  fi
  mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)
  for file in "${sources[@]}"; do
    patterns+=("^$(escaped "$PWD/$file")\$")
  done
  echo "clang-tidy: ${#sources[@]} file(s) of src/"
fi
# Its own lines (each command it runs, the count of warnings suppressed) are left out.
run-clang-tidy-14 -quiet -j "$jobs" -p "$build" "${patterns[@]}" 2>&1 |
  sed -E '/^clang-tidy-14 /d; /^[0-9]+ warnings? generated\.$/d'
