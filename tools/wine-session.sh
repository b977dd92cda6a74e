#!/usr/bin/env bash
# A private Wine session for tests and the demo: an isolated prefix, an Xvfb display when none
# is given, a persistent wineserver and one idle process that keeps Wine's desktop (with its
# taskbar) alive between test programs.
#
#   wine-session.sh start <state-dir>   create the prefix if needed and start the session
#   wine-session.sh stop  <state-dir>   stop what start started (by process id)
#   wine-session.sh env   <state-dir>   print the environment lines to source
#
# QMO_SCREEN=<width>x<height> sizes the Xvfb display this script starts and the Wine desktop of a
# prefix it makes (1280x800 unless given).
set -euo pipefail

cmd=${1:?start|stop|env}
state=$(mkdir -p "${2:?state dir}" && cd "$2" && pwd)
prefix="$state/prefix"
envfile="$state/session.env"
screen=${QMO_SCREEN:-1280x800}

wine_env() {
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
}

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

start_display() {
  local n
  for n in $(seq 91 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 9>&- &
    local pid=$!
    for _ in $(seq 1 50); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        echo "QMO_XVFB_PID=$pid" >>"$envfile.tmp"
        export DISPLAY=":$n"
        return 0
      fi
      alive "$pid" || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "wine-session: could not start Xvfb" >&2
  return 1
}

make_prefix() {
  [ -f "$prefix/.qmo-ready" ] && return 0
  rm -rf "$prefix"
  wine_env
  wineboot -u >/dev/null 2>&1 9>&- || true
  wineserver -w
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  # Every program opens inside one virtual desktop with a taskbar, as on a real log-on.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d "$screen" /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.qmo-ready"
}

# Wine links the user's profile folders to the host's home folder; searches walk Desktop and its
# neighbours, so tests, benchmarks and the demo get real folders of the prefix's own instead.
real_profile_folders() {
  local d
  for d in "$prefix"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos,Templates}; do
    if [ -L "$d" ]; then rm -f "$d" && mkdir -p "$d"; fi
  done
}

# A start that fails half-way (no prefix, no desktop) stops what it had started, so that nothing
# is left running without an environment file that names it.
abandon_start() {
  [ -f "$envfile.tmp" ] || return 0
  # shellcheck disable=SC1090
  . "$envfile.tmp" 2>/dev/null || true
  wine_env
  wineserver -k >/dev/null 2>&1 || true
  if alive "${QMO_KEEPALIVE_PID:-}"; then pkill -P "$QMO_KEEPALIVE_PID" 2>/dev/null || true; kill "$QMO_KEEPALIVE_PID" 2>/dev/null || true; fi
  if alive "${QMO_XVFB_PID:-}"; then kill "$QMO_XVFB_PID" 2>/dev/null || true; fi
  rm -f "$envfile.tmp"
}

case "$cmd" in
  start)
    exec 9>"$state/session.lock"
    flock 9
    if [ -f "$envfile" ]; then
      # shellcheck disable=SC1090
      . "$envfile"
      if alive "${QMO_KEEPALIVE_PID:-}" && { [ -z "${QMO_XVFB_PID:-}" ] || alive "$QMO_XVFB_PID"; }; then
        exit 0
      fi
      "$0" stop "$state" 9>&- || true
    fi
    : >"$envfile.tmp"
    trap abandon_start EXIT
    if [ -z "${DISPLAY:-}" ]; then start_display; fi
    echo "export DISPLAY=$DISPLAY" >>"$envfile.tmp"
    make_prefix
    real_profile_folders
    wine_env
    wineserver -p 9>&- >/dev/null 2>&1 </dev/null
    # cmd waiting on a pipe that never delivers: an idle Wine process that needs nothing of ours.
    ( sleep infinity | setsid wine cmd.exe /c pause ) >/dev/null 2>&1 </dev/null 9>&- &
    echo "QMO_KEEPALIVE_PID=$!" >>"$envfile.tmp"
    # Bring the desktop up now so the first test does not pay for it.
    wine cmd.exe /c exit >/dev/null 2>&1 9>&- || true
    mv "$envfile.tmp" "$envfile"
    trap - EXIT
    ;;
  stop)
    [ -f "$envfile" ] || exit 0
    # shellcheck disable=SC1090
    . "$envfile"
    wine_env
    wineserver -k >/dev/null 2>&1 || true
    if alive "${QMO_KEEPALIVE_PID:-}"; then pkill -P "$QMO_KEEPALIVE_PID" 2>/dev/null || true; kill "$QMO_KEEPALIVE_PID" 2>/dev/null || true; fi
    if alive "${QMO_XVFB_PID:-}"; then kill "$QMO_XVFB_PID" 2>/dev/null || true; fi
    rm -f "$envfile"
    ;;
  env)
    [ -f "$envfile" ] && grep '^export' "$envfile"
    echo "export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win64"
    ;;
  *) echo "usage: $0 start|stop|env <state-dir>" >&2; exit 2 ;;
esac
