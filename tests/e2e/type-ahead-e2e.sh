#!/usr/bin/env bash
# Windows key, type, Enter at full typing speed, end to end: the real tray program on Wine's
# desktop, a Notepad window focused first, real X input (xdotool) at 30 ms a key with no pause
# after the Windows key. Every letter must land in the menu's search box and none in Notepad; with
# Enter right after them, the typed program starts.
#   type-ahead-e2e.sh <build-dir> <source-dir>
set -uo pipefail
build=$1
src=$2
state="$build/wine"
"$src/tools/wine-session.sh" start "$state" || exit 1
eval "$("$src/tools/wine-session.sh" env "$state")"

tray="$build/QuilmoTray/tray/QuilmoTray64.exe"
probe="$build/tests/e2e/QmoWindowProbe.exe"
fail=0
check() { if "$@"; then echo "ok: $label"; else echo "FAILED: $label"; fail=1; fi; }
menu_visible() { wine "$probe" visible TStartMenuForm "${1:-5000}" >/dev/null 2>&1; }
menu_gone() { wine "$probe" gone TStartMenuForm "${1:-5000}" >/dev/null 2>&1; }
text_of() { wine "$probe" text "$1" 2>/dev/null | tr -d '\r'; }
text_is() { local got; got=$(text_of "$1"); [ "$got" = "$2" ] || { echo "  $1 holds '$got', expected '$2'"; return 1; }; }
notepads() { wine "$probe" count Notepad 2>/dev/null | tr -d '\r'; }

wine taskkill /f /im notepad.exe >/dev/null 2>&1
wine "$tray" >/dev/null 2>&1 &
wine "$probe" visible TTrayForm 1 >/dev/null 2>&1   # a hidden form: just give it time to start
sleep 3

focus_notepad() {
  wine notepad.exe >/dev/null 2>&1 &
  wine "$probe" visible Notepad 10000 >/dev/null 2>&1 || return 1
  sleep 1
  local r; r=$(wine "$probe" rect Notepad | tr -d '\r') || return 1
  set -- $r
  xdotool mousemove $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 )) click 1
  sleep 0.5
}

# Windows key, then the letters at once.
label="Notepad opens and has the focus"; check focus_notepad
xdotool key --delay 30 super n o t e p a d
label="the menu opened"; check menu_visible
sleep 0.5
label="the search box holds every letter"; check text_is TStartMenuForm notepad
label="Notepad received none of them"; check text_is Notepad ""
xdotool key Escape; sleep 0.3; xdotool key Escape; menu_gone 3000

# And Enter right after them: Notepad starts (the text run as typed, as no row is found yet).
before=$(notepads)
xdotool key --delay 30 super n o t e p a d Return
label="Enter closes the menu"; check menu_gone
started() { for _ in $(seq 1 50); do [ "$(notepads)" -gt "$before" ] && return 0; sleep 0.2; done; return 1; }
label="and starts Notepad"; check started
label="the first Notepad still holds nothing"; check text_is Notepad ""
import -window root "$build/tests/e2e/type-ahead.png" 2>/dev/null

wine taskkill /f /im notepad.exe >/dev/null 2>&1
wine "$tray" /STOP >/dev/null 2>&1
wine "$probe" gone TTrayForm 3000 >/dev/null 2>&1
exit $fail
