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

# The resident program over the search benchmark's tree: private memory before its search catalog
# is built (it starts 3 s after the program) and once the figure has settled with it built.
echo "== resident program's private memory with the search catalog"
tray_pid() {
  local p
  for p in $(pgrep -f 'QuilmoTray64.exe'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$p"; return; }
  done
}
private_kb() { awk '/^Private_/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
sleep 2
pid=$(tray_pid)
if [ -n "$pid" ]; then
  before=$(private_kb "$pid"); last=0; steady=0
  for _ in $(seq 1 60); do
    sleep 2
    now=$(private_kb "$pid")
    if [ "$now" -gt 0 ] && [ $(( now > last ? now - last : last - now )) -lt 256 ]; then steady=$((steady + 1)); else steady=0; fi
    last=$now
    [ "$steady" -ge 3 ] && break
  done
  echo "private memory (Private_* of smaps_rollup): $((before / 1024)) MB before the catalog, $((last / 1024)) MB with it built"
else
  echo "resident program not found"
fi
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP >/dev/null 2>&1
sleep 1
