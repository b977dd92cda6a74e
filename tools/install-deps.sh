#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when something is missing, then
# checks that every command the scripts call exists: a package that installs without the command
# (Debian's wine64 has no "wine" or "wineserver") must stop the run here, not halfway through it.
set -euo pipefail

# command -> package that provides it
commands=(
  cmake:cmake
  make:make
  ctest:cmake
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
  x86_64-w64-mingw32-windres:binutils-mingw-w64-x86-64
  wine:wine
  wineserver:wine
  wineboot:wine
  winepath:wine
  Xvfb:xvfb
  xdpyinfo:x11-utils
  import:imagemagick
  compare:imagemagick
  xdotool:xdotool
  gcab:gcab
  osslsigncode:osslsigncode
  openssl:openssl
  makensis:nsis
  python3:python3
  timeout:coreutils
  setsid:util-linux
  flock:util-linux
  clang++-14:clang-14
  clang-format-14:clang-format-14
)
# file -> package that provides it
files=(
  /usr/src/googletest/CMakeLists.txt:googletest
  /usr/lib/wine/wine64:wine64
  /usr/share/wine/fonts:fonts-wine
  # libFuzzer and the sanitizer runtimes of the native fuzz targets (Debian 12's clang 14)
  /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev
  /usr/lib/llvm-14/lib/clang/14.0.6/include/fuzzer/FuzzedDataProvider.h:libclang-common-14-dev
)

missing() {
  local entry
  for entry in "${commands[@]}"; do
    command -v "${entry%%:*}" >/dev/null 2>&1 || echo "${entry%%:*}:${entry##*:}"
  done
  for entry in "${files[@]}"; do
    [ -e "${entry%%:*}" ] || echo "${entry%%:*}:${entry##*:}"
  done
}

need=$(missing)
if [ -n "$need" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  packages=$(printf '%s\n' $need | sed 's/.*://' | sort -u | tr '\n' ' ')
  echo "installing: $packages"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  $sudo apt-get install -y -q --no-install-recommends $packages
fi

still=$(missing)
if [ -n "$still" ]; then
  for entry in $still; do
    echo "install-deps: ${entry%%:*} is still missing after installing package ${entry##*:}" >&2
  done
  exit 1
fi
