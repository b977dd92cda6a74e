#!/usr/bin/env bash
# Starts the resident tray program of a build under Wine, inside a virtual desktop with a taskbar,
# on the current display (or a fresh Xvfb when there is none). Stops with Ctrl+C, or from another
# shell with `tools/wine-session.sh stop <build>/demo`.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
state="$build/demo"
"$here/wine-session.sh" start "$state" || exit 1
eval "$("$here/wine-session.sh" env "$state")"
echo "display $DISPLAY, prefix $WINEPREFIX"

# The user's data folder exists after an installation; the first start seeds the recent programs.
appdata=$(wine cmd.exe /c echo %APPDATA% 2>/dev/null | tr -d '\r')
[ -n "$appdata" ] && wine cmd.exe /c mkdir "$appdata\\Quilmo" >/dev/null 2>&1

wine "$build/QuilmoTray/tray/QuilmoTray64.exe" &
tray=$!
# The start button: our band host puts the deskband into a taskbar of its own.
if [ -x "$build/tests/desk/QuilmoBandHost.exe" ] || [ -f "$build/tests/desk/QuilmoBandHost.exe" ]; then
  wine "$build/tests/desk/QuilmoBandHost.exe" >/dev/null 2>&1 &
fi
trap 'wine "$build/QuilmoTray/tray/QuilmoTray64.exe" /STOP; "$here/wine-session.sh" stop "$state"' EXIT INT TERM
sleep 3
if [ -n "${QMO_DEMO_SHOT:-}" ]; then import -window root "$QMO_DEMO_SHOT"; echo "screenshot: $QMO_DEMO_SHOT"; fi
echo "Quilmo is running (tray process $tray). Ctrl+C stops it."
wait "$tray"
