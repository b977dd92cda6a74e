#!/usr/bin/env bash
# Builds the pure parsers natively (no Windows headers) into <out-dir>:
#   pure-smoke   plain build with the host g++ (feeds each argument file once)
#   pure-fuzz    libFuzzer + AddressSanitizer build with clang++, when clang can do it
# Not part of the test run; for fuzzing sessions:  <out-dir>/pure-fuzz -max_total_time=60
set -euo pipefail
out=$(mkdir -p "${1:?out dir}" && cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../../.." && pwd)
sources=("$root/QuilmoTray/xml/XML.cpp" "$root/QuilmoTray/xml/XMLTag.cpp" "$root/QuilmoTray/xml/XMLEntities.cpp"
         "$root/QuilmoTray/reports/CryptURL.cpp" "$root/QuilmoTray/archive/ArchivePath.cpp"
         "$root/tests/xml/native/XMLCodePageLatin1.cpp" "$root/tests/xml/native/PureFuzz.cpp")
flags=(-std=c++20 -Wall -Wextra -I"$root/QuilmoTray" -I"$root/common")
g++ "${flags[@]}" -O1 -g -fsanitize=address,undefined "${sources[@]}" -o "$out/pure-smoke"
if command -v clang++ >/dev/null &&
   clang++ "${flags[@]}" -DQMO_LIBFUZZER -O1 -g -fsanitize=fuzzer,address,undefined "${sources[@]}" -o "$out/pure-fuzz" 2>/dev/null; then
  echo "built $out/pure-smoke and $out/pure-fuzz"
else
  echo "built $out/pure-smoke (no libFuzzer here)"
fi
