#!/usr/bin/env bash
# Runs the benchmarks of a build under Wine and prints their figures: the start menu's opening
# time (also the first after a start), idle memory and wake-ups at rest beside a bare stand-in
# window (real program, real messages, a used profile), loading a
# large Start menu, the search over a large tree, and the resident program's memory with its
# search catalog.
# Figures are wall-clock times under Wine on Xvfb: compare runs on the same machine only.
#   run-bench.sh <build> [opening|search]   "opening": only the first section; "search": the
#                                            search benchmark and the memory with the catalog
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
state="$build/wine-bench"
unset DISPLAY
"$here/wine-session.sh" start "$state" >/dev/null || exit 1
trap '"$here/wine-session.sh" stop "$state" >/dev/null 2>&1' EXIT
eval "$("$here/wine-session.sh" env "$state")"

# The Linux process id of a program of this session: the one with the most private memory (the
# launcher shares the name; other Wine sessions may run the same program).
program_pid() {
  local pid best=0 found="" kb
  for pid in $(pgrep -f "$1"); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    kb=$(awk '/^Private_/ { kb += $2 } END { print kb + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    if [ "${kb:-0}" -gt "$best" ]; then best=$kb; found=$pid; fi
  done
  echo "$found"
}
# Private memory of a Wine process, in MB: the Private_* lines of its smaps_rollup.
private_mb() {
  local pid kb=0
  pid=$(program_pid "$1")
  [ -n "$pid" ] && kb=$(awk '/^Private_/ { kb += $2 } END { print kb + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  awk -v kb="${kb:-0}" 'BEGIN { printf "%.1f", kb / 1024 }'
}
# Stops the resident program and waits until it has ended (up to 20 s): a program still ending
# would answer the next run's start as the running instance, with the settings it started with.
stop_product() {
  wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP >/dev/null 2>&1
  local pid alive
  for _ in $(seq 1 200); do
    alive=""
    for pid in $(pgrep -f QuilmoTray64.exe); do
      { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && alive=1
    done
    [ -z "$alive" ] && return 0
    sleep 0.1
  done
  echo "the resident program did not end within 20 s of /STOP" >&2
}
# Waits (up to 90 s) until the resident program has used almost no processor time for two seconds
# running, from 5 s after its start: the search catalog it starts building 3 s after its start is
# done. Openings measured meanwhile would share the processors and the window server with that
# walk. Prints the seconds since the start.
wait_settled() {
  local pid ticks last="" quiet=0 waited=0
  sleep 5
  pid=$(program_pid "$1")
  while [ -n "$pid" ] && [ "$waited" -lt 90 ]; do
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || break
    if [ -n "$last" ] && [ $((ticks - last)) -le 2 ]; then quiet=$((quiet + 1)); else quiet=0; fi
    [ "$quiet" -ge 2 ] && break
    last=$ticks
    sleep 1
    waited=$((waited + 1))
  done
  echo $((waited + 5))
}
# Context switches of all the threads of a program of this session so far: each one is a time the
# program woke up (or was woken).
context_switches() {
  local pid
  pid=$(program_pid "$1")
  [ -n "$pid" ] || { echo 0; return; }
  cat "/proc/$pid"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
# The median of the "opening N: X ms" lines on stdin.
median_of() { sed -n 's/^opening *[0-9]*: \([0-9.]*\) ms/\1/p' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int(NR / 2) + 1] }'; }

# The search benchmark's tree (200,000 files, kept between runs) stays out of the opening's way:
# the resident program would catalogue it meanwhile.
set_search_tree_aside() { # out | back
  local folder
  for folder in "Program Files" "Program Files (x86)"; do
    local tree="$WINEPREFIX/drive_c/$folder/QmoBench" aside="$WINEPREFIX/qmobench-aside-${folder// /-}"
    if [ "$1" = out ] && [ -d "$tree" ]; then mv "$tree" "$aside"; fi
    if [ "$1" = back ] && [ -d "$aside" ]; then mv "$aside" "$tree"; fi
  done
}
set_search_tree_aside out

if [ "${2:-}" = search ]; then
  # Only the stand-in's idle memory, for the figure over it.
  wine "$build/bench/startmenu/startmenu_standin.exe" >/dev/null 2>&1 &
  sleep 8
  standin_mb=$(private_mb startmenu_standin.exe)
  wine "$build/bench/startmenu/startmenu_open_probe.exe" --target startmenu_standin.exe --quit >/dev/null 2>&1
  echo "stand-in: private memory idle $standin_mb MB"
else

# The stand-in and the product (as users run it: no trace file, whose writer thread would count in
# the memory) both run, and their openings alternate one by one, so that a slower spell of this
# shared machine falls on both alike.
openings=${QMO_BENCH_OPENINGS:-63}
probe="$build/bench/startmenu/startmenu_open_probe.exe"
echo "== start menu opening ($openings openings of each, alternating: posted message -> visible, nothing left to paint)"
# The profile of a user who has used the machine a while: ten recent programs (shortcuts), a Start
# menu of a few hundred shortcuts; the profile folders are real ones (wine-session.sh).
# Wine's menu builder, which every saved shortcut starts, stays out: hundreds of them at once use up
# the X server's connections.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" wine "$build/bench/startmenu/startmenu_profile.exe" make \
  >/dev/null 2>&1 || echo "the bench profile could not be made" >&2
wine reg delete 'HKCU\Software\Quilmo' /v TRACE /f >/dev/null 2>&1
wine "$build/bench/startmenu/startmenu_standin.exe" >/dev/null 2>&1 &
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
# The first opening after a start, one second after each program's tray window appeared: where
# users press the Windows key after logging on.
first=$(wine "$probe" --target startmenu_standin.exe --target QuilmoTray64.exe --after 1000 1 2>&1 | tr -d '\r')
standin_first=$(sed -n 's/^startmenu_standin\.exe //p' <<<"$first" | median_of)
product_first=$(sed -n 's/^QuilmoTray64\.exe //p' <<<"$first" | median_of)
settled=$(wait_settled QuilmoTray64.exe)
times=$(wine "$probe" --target startmenu_standin.exe --target QuilmoTray64.exe "$openings" 2>&1 | tr -d '\r')
standin_ms=$(sed -n 's/^startmenu_standin\.exe //p' <<<"$times" | median_of)
product_ms=$(sed -n 's/^QuilmoTray64\.exe //p' <<<"$times" | median_of)
# Idle: long enough after the last opening for the icon loader, which ends after 5 s without work.
sleep 7
# At rest: how often each program wakes up, over a while of nothing happening.
rest=${QMO_BENCH_REST_SECONDS:-20}
standin_cs=$(context_switches startmenu_standin.exe)
product_cs=$(context_switches QuilmoTray64.exe)
sleep "$rest"
standin_wakes=$(awk -v a="$(context_switches startmenu_standin.exe)" -v b="$standin_cs" -v t="$rest" 'BEGIN { printf "%.1f", (a - b) / t }')
product_wakes=$(awk -v a="$(context_switches QuilmoTray64.exe)" -v b="$product_cs" -v t="$rest" 'BEGIN { printf "%.1f", (a - b) / t }')
standin_mb=$(private_mb startmenu_standin.exe)
product_mb=$(private_mb QuilmoTray64.exe)
wine "$probe" --target startmenu_standin.exe --quit >/dev/null 2>&1
stop_product
# Then a few openings with the trace on, so one opening's stages can be shown, from a fresh file.
find "$WINEPREFIX/drive_c/users" -ipath '*quilmo*' -name 'trace*.log' -delete 2>/dev/null
wine reg add 'HKCU\Software\Quilmo' /v TRACE /t REG_SZ /d 1 /f >/dev/null 2>&1
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
wait_settled QuilmoTray64.exe >/dev/null
wine "$probe" 5 >/dev/null 2>&1
stop_product
wine reg delete 'HKCU\Software\Quilmo' /v TRACE /f >/dev/null 2>&1
wine "$build/bench/startmenu/startmenu_profile.exe" remove >/dev/null 2>&1
printf 'stand-in: median %s ms over %s openings, private memory idle %s MB\n' "$standin_ms" "$openings" "$standin_mb"
printf 'product:  median %s ms over %s openings, private memory idle %s MB (openings from %s s after its start, once settled)\n' \
  "$product_ms" "$openings" "$product_mb" "$settled"
printf 'first opening after a start (1 s after the tray window appeared): stand-in %s ms, product %s ms\n' \
  "${standin_first:-?}" "${product_first:-?}"
printf 'wake-ups at rest (context switches over %s s): stand-in %s/s, product %s/s\n' "$rest" "$standin_wakes" "$product_wakes"
awk -v p="$product_ms" -v s="$standin_ms" -v pm="$product_mb" -v sm="$standin_mb" 'BEGIN {
  if (s > 0) printf "ratio: %.2f x the stand-in (goal <= 1.5)\n", p / s
  if (sm > 0) printf "memory over the stand-in: %.1f MB (goal <= 8)\n", pm - sm }'
trace=$(find "$WINEPREFIX/drive_c/users" -ipath '*quilmo*' -name trace.log 2>/dev/null | head -n 1)
if [ -n "$trace" ]; then
  echo "timing trace of the last opening (from its start to the last of its windows painted):"
  tr -d '\r' <"$trace" | grep 'StartMenuOpening' | tail -n 1 | sed 's/^[^]]*] /  /'
fi

fi
set_search_tree_aside back
[ "${2:-}" = opening ] && exit 0

if [ "${2:-}" != search ]; then
  echo "== All Programs: 5,000 shortcuts in 300 folders"
  wine "$build/bench/programs/programs_load_bench.exe" 2>&1 | tr -d '\r'
fi

for probe in "$build"/bench/search/*.exe; do
  [ -f "$probe" ] || continue
  echo "== $(basename "$probe" .exe)"
  wine "$probe" 2>&1 | tr -d '\r'
done

# The resident program over the search benchmark's tree: private memory before its search catalog
# is built (it starts 3 s after the program) and once the figure has settled with it built.
echo "== resident program's private memory with the search catalog"
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
sleep 2
before=$(private_mb QuilmoTray64.exe); last=0; steady=0
for _ in $(seq 1 60); do
  sleep 2
  now=$(private_mb QuilmoTray64.exe)
  if awk -v a="$now" -v b="$last" 'BEGIN { d = a - b; exit !(a > 0 && d < 0.25 && d > -0.25) }'; then
    steady=$((steady + 1))
  else
    steady=0
  fi
  last=$now
  [ "$steady" -ge 3 ] && break
done
echo "private memory (Private_* of smaps_rollup): $before MB before the catalog, $last MB with it built"
awk -v m="$last" -v s="${standin_mb:-0}" 'BEGIN { if (s > 0) printf "over the stand-in: %.1f MB (goal <= 12)\n", m - s }'
stop_product
[ "${2:-}" = search ] && exit 0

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
