#!/usr/bin/env bash
# Opens the start menu of a build's QuilmoTray64.exe in a private Wine session at a given DPI and
# takes a screenshot of the whole 1280 x 800 desktop.
#
#   tools/startmenu-screenshot.sh <build dir> <dpi: 96, 120...> <out.png> [x y: where the mouse rests]
#
# The session lives in <build dir>/wine-shot-<dpi> and is stopped again at the end.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
dpi=${2:?dpi}
out=$(realpath -m "${3:?output png}")
here=$(cd "$(dirname "$0")" && pwd)
state="$build/wine-shot-$dpi"
unset DISPLAY
"$here/wine-session.sh" start "$state" >/dev/null
trap '"$here/wine-session.sh" stop "$state" >/dev/null 2>&1 || true' EXIT
source <("$here/wine-session.sh" env "$state")
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
wine "$build/bench/startmenu/startmenu_open_probe.exe" --open
if [ $# -ge 5 ]; then xdotool mousemove "$4" "$5"; fi
sleep 1
import -window root "$out"
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP >/dev/null 2>&1 || true
echo "$out"
