#!/usr/bin/env bash
# The start menu by keyboard alone, end to end: the real tray program on Wine's desktop, opened
# with the Windows key and driven with real X input (xdotool); where the keyboard focus is, is
# read through oleacc from inside Wine as a screen reader reads it.
#   startmenu-keyboard-e2e.sh <build-dir> <source-dir>
# Leaves two screenshots in <build-dir>/tests/e2e: the focus on a recent program and on a
# right-column button.
set -uo pipefail
build=$1
src=$2
state="$build/wine"
"$src/tools/wine-session.sh" start "$state" || exit 1
eval "$("$src/tools/wine-session.sh" env "$state")"

tray="$build/QuilmoTray/tray/QuilmoTray64.exe"
probe="$build/tests/e2e/QmoWindowProbe.exe"
menuprobe="$build/tests/e2e/QmoMenuProbe.exe"
shots="$build/tests/e2e"
fail=0
check() { if "$@"; then echo "ok: $label"; else echo "FAILED: $label"; fail=1; fi; }
menu_visible() { wine "$probe" visible TStartMenuForm "${1:-5000}" >/dev/null 2>&1; }
menu_gone() { wine "$probe" gone TStartMenuForm "${1:-5000}" >/dev/null 2>&1; }
focus_name() { wine "$menuprobe" accfocus 2>/dev/null | tr -d '\r'; }
focus_is() { local got; got=$(focus_name); [ "$got" = "$1" ] || { echo "  focus: '$got', expected '$1'"; return 1; }; }
focus_starts() { local got; got=$(focus_name); case "$got" in "$1"*) return 0;; esac; echo "  focus: '$got'"; return 1; }
key() { xdotool key "$@"; sleep 0.3; }
open_menu() {
  menu_gone 100 || { xdotool key Escape; menu_gone 2000; }
  sleep 0.3; xdotool key super; menu_visible && sleep 0.7
}
close_menu() { menu_gone 100 || { xdotool key Escape; sleep 0.2; xdotool key Escape; menu_gone 3000; }; }

# Recent programs the menu opens on: Notepad counted twice, the registry editor once.
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
[ -d "$appdata" ] || appdata=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | grep -v Public | head -n 1)
mkdir -p "$appdata/Quilmo"
saved_mru=$(mktemp); cp "$appdata/Quilmo/mru.dat" "$saved_mru" 2>/dev/null || : > "$saved_mru"
printf 'C:\\windows\\notepad.exe>2\r\nC:\\windows\\regedit.exe>1\r\n' > "$appdata/Quilmo/mru.dat"

wine "$tray" >/dev/null 2>&1 &
wine "$probe" visible TTrayForm 1 >/dev/null 2>&1   # a hidden form: just give it time to start
sleep 2

# Down and Enter start the first recent program.
open_menu
label="the menu opens with the focus in the search box"; check focus_starts "Search programs"
key Down
label="Down moves into the recent programs, onto the first"; check focus_is notepad
import -window root "$shots/start-menu-focus-row.png" 2>/dev/null
key Down; key Up
label="Up from the second row goes back to the first"; check focus_is notepad
key Up
label="Up from the first row returns to the search box"; check focus_starts "Search programs"
key Down; key Return
label="Enter on it closes the menu"; check menu_gone
counted() { for _ in $(seq 1 30); do grep -q 'notepad.exe>3' "$appdata/Quilmo/mru.dat" && return 0; sleep 0.1; done; return 1; }
label="and starts Notepad, counted in mru.dat"; check counted
wine taskkill /f /im notepad.exe >/dev/null 2>&1; sleep 0.5

# The right column: Right from the list, Up and Down there, Left back, Enter presses.
open_menu
key Down; key Right
user=$(focus_name)
label="Right moves to the right column's first folder button ('$user')"; check test -n "$user" -a "$user" != notepad
key Down
label="Down moves to Documents"; check focus_is Documents
import -window root "$shots/start-menu-focus-button.png" 2>/dev/null
key Left
label="Left returns to the list"; check focus_is notepad
key Right; key Down; key Down; key Down; key Down
label="four times Down reaches Computer"; check focus_is Computer
key Home; label="Home goes to the top of the column"; check focus_is "Add Review"
key End; label="End to the shut-down arrow"; check focus_is "Shut down options"
key Left; label="Left from the arrow goes to the shut-down button"; check focus_is "Shut down"
key Escape; label="Escape from the right column closes the menu"; check menu_gone
# Computer, Documents, Pictures and Music open nothing under Wine (no such folders to show,
# by click or by key); the personal folder does.
open_menu
key Down; key Right; key Down; key Up; key Return
label="Right, Down, Up and Enter open the folder the first button names ('$user')"
check wine "$menuprobe" waittitle "$user" 10000
wine "$menuprobe" close "$user" >/dev/null 2>&1; sleep 0.5
# Explorer may have gone on to another folder window: none may stay over the desktop, where the
# next tests of this session click.
for pid in $(pgrep -f 'explorer.exe C:'); do
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && kill "$pid" 2>/dev/null
done
close_menu

# The shut-down arrow opens its menu with Right; Escape closes that menu, then the start menu.
open_menu
key Down; key Right; key End; key Right
label="Right on the shut-down arrow opens its menu"; check wine "$probe" visible '#32768' 3000
key Escape; sleep 0.3; close_menu

# Tab and Shift+Tab go round the search box, the list, the "All Programs" row and the right column.
open_menu
key Tab; label="Tab: the list"; check focus_is notepad
key Tab; label="Tab: the All Programs row"; check focus_is "All Programs"
key space; label="Space on it shows All Programs"; check focus_is Back
key space; label="and Space again the recent programs"; check focus_is "All Programs"
key Tab; label="Tab: the right column"; check focus_is "$user"
key Tab; label="Tab: round to the search box"; check focus_starts "Search programs"
key shift+Tab; label="Shift+Tab: back to the right column"; check focus_is "$user"
label="Escape from the right column closes the menu"; key Escape; check menu_gone
for stop in 0 1 2; do
  open_menu
  for _ in $(seq 1 "$stop"); do key Tab; done
  label="Escape after $stop Tab closes the menu"; key Escape; check menu_gone
done
# With search results, Escape takes them away first, then closes the menu.
open_menu
key n o t; sleep 1.5; key Tab; key Tab
label="with search results, Tab reaches the right column"; check test -n "$(focus_name)"
key Escape; label="the first Escape leaves the menu open"; check menu_visible 500
key Escape; label="the second closes it"; check menu_gone

cp "$saved_mru" "$appdata/Quilmo/mru.dat"; rm -f "$saved_mru"
wine "$tray" /STOP >/dev/null 2>&1
wine "$probe" gone TTrayForm 3000 >/dev/null 2>&1
exit $fail
