#!/usr/bin/env bash
# The whole product on this machine, under Wine: a fresh prefix with a Start menu like a used
# machine's, the setup package installed silently (which prepares the machine and starts the
# resident program), the start button put into the Wine desktop's taskbar by our band host (Wine
# has no band site), the start menu opened with a click on the button, and a screenshot of it.
#
#   tools/run-demo.sh <build>          QMO_DEMO_SHOT=<png> names the screenshot
#
# With a display ($DISPLAY) the demo stays up for a person until Ctrl+C; without one it runs on a
# private Xvfb, prints where the screenshot is and stops cleanly. From another shell:
# `tools/wine-session.sh stop <build>/demo`.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
state="$build/demo"
setup="$build/installer/QuilmoSetup.exe"
startmenu="$build/installer/DemoStartMenu.exe"
bandhost="$build/tests/desk/QuilmoBandHost.exe"
shot=${QMO_DEMO_SHOT:-$build/demo-startmenu.png}
case "$shot" in /*) ;; *) shot="$PWD/$shot" ;; esac
interactive=0
[ -n "${DISPLAY:-}" ] && interactive=1

for f in "$setup" "$startmenu" "$bandhost"; do
  [ -f "$f" ] || { echo "run-demo: $f is missing (build first; the setup package needs makensis)" >&2; exit 1; }
done

# A fresh prefix every time, so the demo shows a first installation.
"$here/wine-session.sh" stop "$state" >/dev/null 2>&1 || true
rm -rf "$state/prefix"
echo "run-demo: making a fresh Wine prefix (about 15 s)"
"$here/wine-session.sh" start "$state" || exit 1
eval "$("$here/wine-session.sh" env "$state")"
echo "run-demo: display $DISPLAY, prefix $WINEPREFIX"

installed='C:\Program Files\Corvelle'
host=
stopped=0
stop() {
  [ "$stopped" = 1 ] && return
  stopped=1
  wine "$installed\\QuilmoTray64.exe" /STOP >/dev/null 2>&1
  [ -n "$host" ] && kill "$host" 2>/dev/null
  "$here/wine-session.sh" stop "$state"
}
trap stop EXIT
trap 'exit 130' INT TERM

wine "$startmenu" /S >/dev/null 2>&1 || echo "run-demo: the demo Start menu was not made" >&2
# The report servers of the product are not reachable from here: point the reports at nowhere,
# so the installation does not wait for them.
wine reg add 'HKLM\Software\Quilmo' /v URL_INSTALLHIT /d 'http://127.0.0.1:9/' /f /reg:32 >/dev/null 2>&1
# The user's data folder: the first start writes the recent programs it seeds from the Start menu
# into it, but does not make it.
appdata=$(wine cmd.exe /c echo %APPDATA% 2>/dev/null | tr -d '\r')
[ -n "$appdata" ] && wine cmd.exe /c mkdir "$appdata\\Quilmo" >/dev/null 2>&1
echo "run-demo: installing with QuilmoSetup.exe /S"
wine "$setup" /S >/dev/null 2>&1 || { echo "run-demo: the setup package failed" >&2; exit 1; }
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v Quilmo /reg:32 2>/dev/null | tr -d '\r' | grep Quilmo

# The start button: our band host stands in for Explorer's band site and hosts the installed band.
wine "$bandhost" --dll "$installed\\QuilmoDesk64.dll" >/dev/null 2>&1 &
host=$!
sleep 4

# Wine's desktop window: the click goes to the button at the left end of its taskbar.
desktop=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -1)
if [ -n "$desktop" ]; then
  height=$(xdotool getwindowgeometry "$desktop" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  xdotool mousemove --window "$desktop" 30 $(( ${height:-800} - 20 )) click 1
else
  xdotool mousemove 30 780 click 1
fi
sleep 3
if [ -n "$desktop" ] && [ "$interactive" = 1 ]; then import -window "$desktop" "$shot"; else import -window root "$shot"; fi
echo "run-demo: screenshot of the open start menu: $shot"

if [ "$interactive" = 1 ]; then
  echo "run-demo: Quilmo is running on $DISPLAY. Ctrl+C stops it."
  wait "$host"
fi
