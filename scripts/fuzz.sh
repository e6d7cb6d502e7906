#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang and libFuzzer into build-fuzz/ and runs
# each for SECONDS (default 60) of one processor's time, all at once. A crash, a sanitizer
# report or a leak fails the run; the input that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${BRYNDLE_FUZZ_BUILD_DIR:-$repo/build-fuzz}

"$repo/scripts/deps.sh"
"$repo/scripts/deps.sh" fuzz

CC=clang CXX=clang++ cmake -S "$repo/fuzz" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "${BRYNDLE_FUZZ_JOBS:-2}"

mkdir -p "$build/artifacts"
# Each target is one process. With more targets than processors they all run at once, each for
# as much longer as it shares a processor: every target still gets SECONDS of processor time,
# and no processor idles while the last of them runs alone. Each writes its own log, shown once
# it ends.
targets=("$repo"/fuzz/*_fuzz.cpp)
processors=$(nproc)
if [ ${#targets[@]} -gt "$processors" ]; then
  seconds=$(((seconds * ${#targets[@]} + processors - 1) / processors))
fi
running=()
failed=0
finish() {
  local entry=$1 pid target
  pid=${entry%%:*}
  target=${entry#*:}
  if wait "$pid"; then echo "fuzz: $target: no fault in ${seconds}s"; else echo "fuzz: $target FAILED"; failed=1; fi
  tail -n 20 "$build/$target.log"
}
for source in "${targets[@]}"; do
  target=$(basename "$source" .cpp)
  name=${target%_fuzz}
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "$repo/fuzz/corpus/$name" ] && seeds+=("$repo/fuzz/corpus/$name")
  echo "fuzz: $target for ${seconds}s"
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus" "${seeds[@]}" >"$build/$target.log" 2>&1 &
  running+=("$!:$target")
done
for entry in "${running[@]}"; do finish "$entry"; done
exit "$failed"
