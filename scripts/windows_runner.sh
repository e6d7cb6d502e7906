#!/usr/bin/env bash
# Builds the Windows program bryndle.exe with mingw-w64 and, with `test`, runs its tests under
# Wine in a virtual display. Installs what it needs when run as root on Debian.
#   scripts/windows_runner.sh [build|test] [ctest arguments...]
# Build folder: $BRYNDLE_WINDOWS_BUILD_DIR (default build-windows/); the program is bin/bryndle.exe.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRYNDLE_WINDOWS_BUILD_DIR:-$repo/build-windows}
mode=${1:-build}
[ $# -gt 0 ] && shift

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)
if [ "$mode" = test ]; then packages+=(wine wine64 xvfb xauth); fi
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "windows_runner: missing packages: ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
  echo "windows_runner: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# shellcheck disable=SC2086
cmake -S "$repo/runner/windows" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/runner/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release ${BRYNDLE_WINDOWS_CMAKE_ARGS:-} >/dev/null
case $mode in
  build)
    cmake --build "$build" "$@"
    ;;
  test)
    cmake --build "$build"
    # One virtual display for all cases, as large as the Wine desktop the cases run on.
    exec xvfb-run -a -s "-screen 0 3840x2160x24" ctest --test-dir "$build" --output-on-failure "$@"
    ;;
  *)
    echo "windows_runner: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
