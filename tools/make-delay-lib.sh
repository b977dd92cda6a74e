#!/usr/bin/env bash
# Makes a delay-load import library from a MinGW import library: the same exports, bound at the
# first call (the helper is in the MinGW runtime).
#   make-delay-lib.sh <dlltool> <nm> <import library> <output library>
set -euo pipefail
dlltool=$1 nm=$2 lib=$3 out=$4
mkdir -p "$(dirname "$out")"
dll=$("$dlltool" --identify "$lib" | head -n 1)
def="${out%.a}.def"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  "$nm" -g --defined-only "$lib" | awk '$2 == "T" && $3 !~ /^__/ { print $3 }' | sort -u
} >"$def"
"$dlltool" --input-def "$def" --output-delaylib "$out" --dllname "$dll"
