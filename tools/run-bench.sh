#!/usr/bin/env bash
# Runs the benchmarks of a build under Wine and prints their figures:
#   the start menu's opening time (real program, real messages) and loading a large Start menu.
# Figures are wall-clock times under Wine on Xvfb: compare runs on the same machine only.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
state="$build/wine-bench"
unset DISPLAY
"$here/wine-session.sh" start "$state" >/dev/null || exit 1
trap '"$here/wine-session.sh" stop "$state" >/dev/null 2>&1' EXIT
eval "$("$here/wine-session.sh" env "$state")"

echo "== start menu opening (${QMO_BENCH_OPENINGS:-20} openings)"
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
sleep 3
wine "$build/bench/startmenu/startmenu_open_probe.exe" "${QMO_BENCH_OPENINGS:-20}" 2>&1 | tr -d '\r' | tail -n 1
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP >/dev/null 2>&1
sleep 1

echo "== All Programs: 5,000 shortcuts in 300 folders"
wine "$build/bench/programs/programs_load_bench.exe" 2>&1 | tr -d '\r'

for probe in "$build"/bench/search/*.exe; do
  [ -f "$probe" ] || continue
  echo "== $(basename "$probe" .exe)"
  wine "$probe" 2>&1 | tr -d '\r'
done
