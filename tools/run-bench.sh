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

echo "== soak: ${QMO_SOAK_OPENINGS:-1000} menu openings, ${QMO_SOAK_SEARCHES:-200} abandoned searches"
# The Linux process of the program, for its private memory: the started command or one of its
# descendants, whichever runs the program.
soak_pid() {
  local pid=$1 child
  if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'QuilmoTray64.exe'; then echo "$pid"; return 0; fi
  for child in $(pgrep -P "$pid" 2>/dev/null); do soak_pid "$child" && return 0; done
  return 1
}
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
soak_started=$!
sleep 3
soak_memory=""
if soak_linux=$(soak_pid "$soak_started") && [ -r "/proc/$soak_linux/smaps_rollup" ]; then
  soak_memory=$(winepath -w "/proc/$soak_linux/smaps_rollup" 2>/dev/null)
fi
wine "$build/bench/soak/soak_probe.exe" "$soak_memory" 2>&1 | tr -d '\r'
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP >/dev/null 2>&1
wait "$soak_started" 2>/dev/null
