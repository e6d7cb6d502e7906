#!/usr/bin/env bash
# Installs the Debian packages that building and testing Bryndle need, when any is missing.
# `deps.sh fuzz` installs what the fuzz targets need on top (clang and its libFuzzer runtime),
# `deps.sh tidy` what scripts/tidy.sh needs (clang for the compile commands, clang-tidy).
set -euo pipefail

packages=(
  cmake ninja-build g++ lld pkg-config
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev
  libboost1.81-dev nlohmann-json3-dev libssl-dev libjemalloc-dev
  googletest libgmock-dev clang-format
  iproute2 util-linux curl openssl xvfb xauth
  fonts-material-design-icons-iconfont
)
if [ "${1:-}" = fuzz ]; then
  packages=(clang libclang-rt-14-dev)
elif [ "${1:-}" = tidy ]; then
  packages=(clang clang-tidy)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "deps: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
