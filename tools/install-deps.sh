#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when something is missing.
set -euo pipefail
need=()
check() { command -v "$1" >/dev/null 2>&1 || need+=("$2"); }
check cmake cmake
check make make
check x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
check x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
check wine wine64
check Xvfb xvfb
check xdpyinfo x11-utils
check import imagemagick
check xdotool xdotool
check gcab gcab
check osslsigncode osslsigncode
check openssl openssl
check makensis nsis
check python3 python3
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -d /usr/share/wine/fonts ] || need+=(fonts-wine)
if [ ${#need[@]} -eq 0 ]; then exit 0; fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends $(printf '%s\n' "${need[@]}" | sort -u)
