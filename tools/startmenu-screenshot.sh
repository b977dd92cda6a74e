#!/usr/bin/env bash
# Opens the start menu of a build's QuilmoTray64.exe in a private Wine session at a given DPI and
# takes a screenshot of the whole desktop: 1280 x 800, or 1600 x 1000 from 144 dpi on, where the
# menu (783 pixels high) no longer fits above the taskbar of the smaller one.
#
#   tools/startmenu-screenshot.sh <build dir> <dpi: 96, 120, 144...> <out.png> [x y: where the mouse rests]
#
# The session lives in <build dir>/wine-shot-<dpi>-<desktop size> and is stopped again at the end.
# When the build has the demo Start menu (installer/DemoStartMenu.exe), a new prefix gets it, and
# the first start seeds the recent programs from it, so the list shows rows with icons.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
dpi=${2:?dpi}
out=$(realpath -m "${3:?output png}")
here=$(cd "$(dirname "$0")" && pwd)
screen=1280x800
[ "$dpi" -ge 144 ] && screen=1600x1000
export QMO_SCREEN=$screen
state="$build/wine-shot-$dpi-$screen"
unset DISPLAY
"$here/wine-session.sh" start "$state" >/dev/null
trap '"$here/wine-session.sh" stop "$state" >/dev/null 2>&1 || true' EXIT
source <("$here/wine-session.sh" env "$state")
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
if [ -f "$build/installer/DemoStartMenu.exe" ] && [ ! -f "$state/.demo-start-menu" ]; then
  wine "$build/installer/DemoStartMenu.exe" /S >/dev/null 2>&1 && touch "$state/.demo-start-menu"
  # The data folder, which the first start expects before it seeds the recent programs.
  appdata=$(wine cmd.exe /c echo %APPDATA% 2>/dev/null | tr -d '\r')
  [ -n "$appdata" ] && wine cmd.exe /c mkdir "$appdata\\Quilmo" >/dev/null 2>&1
fi
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" >/dev/null 2>&1 &
wine "$build/bench/startmenu/startmenu_open_probe.exe" --open
if [ $# -ge 5 ]; then xdotool mousemove "$4" "$5"; fi
sleep 1
import -window root "$out"
wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP >/dev/null 2>&1 || true
echo "$out"
