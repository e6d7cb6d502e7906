#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over FILES, or, with none, over the files this branch
# changes against main, committed or not. Exits non-zero on any finding.
#   scripts/tidy.sh [FILE...]
# The compile commands come from $BRYNDLE_TIDY_BUILD_DIR (default build-tidy/): a configure
# only, with clang, without unity batches or precompiled headers, so each source has a command
# of its own that needs nothing built. A header
# is checked through its own .cpp or, failing that, a source that includes it.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_TIDY_BUILD_DIR:-$repo/build-tidy}
jobs=${BRYNDLE_TIDY_JOBS:-$(nproc)}
cd "$repo"

"$repo/scripts/deps.sh"
"$repo/scripts/deps.sh" tidy

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DBRYNDLE_UNITY_BUILD=OFF \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
database=$build/compile_commands.json

if [ $# -gt 0 ]; then
  candidates=("$@")
else
  if ! git rev-parse -q --verify main >/dev/null; then
    echo "tidy: no branch main to compare with: name the files" >&2
    exit 2
  fi
  mapfile -t candidates < <({
    git diff --name-only main...HEAD
    git diff --name-only HEAD
    git ls-files --others --exclude-standard
  } | sort -u)
fi

# The sources to hand clang-tidy: each one that has a compile command, once.
declare -A chosen=()
for file in "${candidates[@]}"; do
  [ -f "$file" ] || continue
  path=$(realpath "$file")
  case $path in
    *.cpp) source=$path ;;
    *.h)
      source=${path%.h}.cpp
      if ! grep -qF "\"file\": \"$source\"" "$database"; then
        # A header without a source of its own: the first source that includes it by name.
        source=$(git grep -l --full-name -F "/$(basename "$path")\"" -- '*.cpp' |
          while read -r user; do
            if grep -qF "\"file\": \"$repo/$user\"" "$database"; then
              echo "$repo/$user"
              break
            fi
          done)
      fi
      ;;
    *) continue ;;
  esac
  if [ -z "$source" ] || ! grep -qF "\"file\": \"$source\"" "$database"; then
    echo "tidy: ${file}: no compile command (not in this build), left out"
    continue
  fi
  chosen[$source]=1
done
if [ ${#chosen[@]} -eq 0 ]; then
  echo "tidy: no C++ source to check"
  exit 0
fi

echo "tidy: ${#chosen[@]} sources, $jobs at a time"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# GCC's own headers (libbacktrace's) come last, after clang's. Each source's report goes to a
# file of its own, so parallel runs do not interleave.
printf '%s\0' "${!chosen[@]}" | sort -z |
  xargs -0 -n 1 -P "$jobs" sh -c 'exec clang-tidy "$@" >"$0.$$" 2>&1' "$logs/report" \
    -p "$build" --quiet --extra-arg=-idirafter"$(gcc -print-file-name=include)" \
    --header-filter="^$repo/(app|engine|native|plugins|runner|tests|bench|fuzz)/" || true
# A header's findings show once per source that includes it: each is printed once. The
# analyzer's paths that end inside Qt or the standard library are left out (there it takes Qt's
# shared reference counts for memory freed twice); what stops a source compiling is kept.
cat "$logs"/report.* |
  awk -v repo="$repo/" '/^\// && /(warning|error): / {
         skip = ($0 in seen) || (index($0, repo) != 1 && !/clang-diagnostic-error/); seen[$0] = 1 }
       !skip && !/^[0-9]+ warnings? (and [0-9]+ errors? )?generated/' >"$logs/all"
cat "$logs/all"
# What clang cannot compile is shown but is no finding: clang 14 lacks some of the C++20 that
# GCC 12 takes (a structured binding captured by a lambda); the rest of such a source is checked.
findings=$(grep -E '^/.*: (warning|error): .*\[[a-z]' "$logs/all" | grep -vcF '[clang-diagnostic-error]' ||
  true)
unbuilt=$({ grep -F '[clang-diagnostic-error]' "$logs/all" || true; } | cut -d: -f1 | sort -u | wc -l)
[ "$unbuilt" -eq 0 ] || echo "tidy: clang could not compile all of $unbuilt files (above), checked the rest"
echo "tidy: $findings findings"
[ "$findings" -eq 0 ]
