#!/usr/bin/env bash
# The start button and the Windows key, end to end: the real tray program and the deskband in our
# band host on Wine's desktop, driven with real X input (xdotool) and watched from inside Wine.
#   start-button-e2e.sh <build-dir> <source-dir>
set -uo pipefail
build=$1
src=$2
state="$build/wine"
"$src/tools/wine-session.sh" start "$state" || exit 1
eval "$("$src/tools/wine-session.sh" env "$state")"

tray="$build/QuilmoTray/tray/QuilmoTray64.exe"
probe="$build/tests/e2e/QmoWindowProbe.exe"
host="$build/tests/desk/QuilmoBandHost.exe"
fail=0
check() { if "$@"; then echo "ok: $label"; else echo "FAILED: $label"; fail=1; fi; }
menu_visible() { wine "$probe" visible TStartMenuForm "${1:-5000}" >/dev/null 2>&1; }
menu_gone() { wine "$probe" gone TStartMenuForm "${1:-5000}" >/dev/null 2>&1; }

# Recent programs the menu opens on: Notepad counted twice, the registry editor once.
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
[ -d "$appdata" ] || appdata=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | grep -v Public | head -n 1)
mkdir -p "$appdata/Quilmo"
printf 'C:\\windows\\notepad.exe>2\r\nC:\\windows\\regedit.exe>1\r\n' > "$appdata/Quilmo/mru.dat"

wine "$tray" >/dev/null 2>&1 &
wine "$host" >/dev/null 2>&1 &
hostpid=$!
wine "$probe" visible TTrayForm 1 >/dev/null 2>&1   # a hidden form: just give it time to start
sleep 2

read -r l t r b < <(wine "$probe" rect StartDeskBandClass 2>/dev/null | tr -d '\r')
if [ -n "${l:-}" ]; then
  # The upper part of the button: when the menu closes by a key, Wine activates its own taskbar,
  # which then lies over the lower part of our host (its top edge is the button's middle).
  x=$(( (l + r) / 2 )); y=$(( t + (b - t) / 4 ))
  # Hover first, as a hand does: the button lights up before it is pressed.
  xdotool mousemove "$x" "$y"; sleep 0.5
  click() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; }   # a hand's click takes a moment
  label="clicking the start button opens the start menu"; click; check menu_visible
  import -window root "$build/tests/e2e/start-menu-open.png" 2>/dev/null
  sleep 0.5
  label="clicking it again closes it"; click; sleep 1; check menu_gone

  # All Programs and back, then a recent program started from the menu.
  sleep 0.5; xdotool mousemove "$x" "$y"; sleep 0.3; click; menu_visible
  read -r ml mt mr mb < <(wine "$probe" rect TStartMenuForm 2>/dev/null | tr -d '\r')
  xdotool mousemove $((ml + 60)) $((mt + 8 + 443)); sleep 0.3; click; sleep 1.5
  import -window root "$build/tests/e2e/start-menu-all-programs.png" 2>/dev/null
  click; sleep 0.5
  xdotool mousemove $((ml + 100)) $((mt + 8 + 19)); sleep 0.3
  label="a click on a recent program closes the menu"; click; check menu_gone
  label="and counts the launch in mru.dat"
  counted() { for _ in $(seq 1 30); do grep -q 'notepad.exe>3' "$appdata/Quilmo/mru.dat" && return 0; sleep 0.1; done; return 1; }
  check counted
  wine taskkill /f /im notepad.exe >/dev/null 2>&1

  # The window sees the keys before its controls: Escape after a click into the empty part of
  # the recent programs, and Tab twice (list, "All Programs" row) then Escape.
  sleep 0.5; xdotool mousemove "$x" "$y"; sleep 0.3; click; menu_visible; sleep 0.5
  read -r ml mt mr mb < <(wine "$probe" rect TStartMenuForm 2>/dev/null | tr -d '\r')
  xdotool mousemove $((ml + 100)) $((mt + 8 + 380)); sleep 0.3; click; sleep 0.5
  label="Escape after a click into the empty part of the recent programs closes the menu"
  xdotool key Escape; check menu_gone
  sleep 0.5; xdotool mousemove "$x" "$y"; sleep 0.3; click; menu_visible; sleep 0.5
  xdotool key Tab; sleep 0.2; xdotool key Tab; sleep 0.3
  label="Tab twice moves the focus from the search box to the All Programs row"
  focus_on_a_list() { [ "$(wine "$probe" focus TStartMenuForm 2>/dev/null | tr -d '\r')" = TVirtualDrawTree ]; }
  check focus_on_a_list
  label="and Escape there closes the menu"; xdotool key Escape; check menu_gone
  menu_gone 100 || { xdotool key Escape; menu_gone; }

  # Only the release of the press that closed the menu is swallowed: a quick click after it opens
  # the menu again.
  sleep 1; click; menu_visible; sleep 0.5
  click; menu_gone 2000; sleep 0.2
  label="a quick click right after the click that closed the menu opens it again"; click; check menu_visible
  sleep 0.5; if menu_visible 100; then click; menu_gone 2000; fi; sleep 1
else
  echo "FAILED: no start button on the desktop"; fail=1
fi

# Keys last: a Windows key that reaches the system raises Wine's own taskbar over our host.
# Keys at a person's pace: the menu takes the foreground before the next press.
label="Windows key tap opens the start menu"; xdotool key super; check menu_visible; sleep 1
label="a second tap closes it"; xdotool key super; check menu_gone; sleep 1
if [ -n "${l:-}" ]; then
  # The start button's guard is for its own release only: a Windows key right after a click that
  # closed the menu, with the pointer still on the button, opens it.
  xdotool mousemove "$x" "$y"; sleep 0.3; click; menu_visible; sleep 0.5
  click; menu_gone 2000; sleep 0.2
  label="a Windows key within a second of that close opens the menu"; xdotool key super; check menu_visible
  sleep 1; if menu_visible 100; then xdotool key super; menu_gone; fi; sleep 1
fi
label="Windows+E does not open it"; xdotool key super+e; sleep 1; check menu_gone 100

wine "$tray" /STOP >/dev/null 2>&1
kill "$hostpid" 2>/dev/null
wine "$probe" gone TTrayForm 3000 >/dev/null 2>&1
exit $fail
