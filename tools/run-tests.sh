#!/usr/bin/env bash
# Runs every test of a build under Wine: one private session (prefix, Xvfb, wineserver) for the
# whole run, stopped again at the end. Tests never use the caller's display.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
unset DISPLAY
# Whatever way the run ends (a failed test, a failed start, Ctrl+C), what it started is stopped.
stop_session() { "$here/wine-session.sh" stop "$build/wine"; }
trap stop_session EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$here/wine-session.sh" start "$build/wine" || exit 1
cd "$build"
ctest --output-on-failure --timeout 600 ${CTEST_ARGS:-}
