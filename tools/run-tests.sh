#!/usr/bin/env bash
# Runs every test of a build under Wine: one private session (prefix, Xvfb, wineserver) for the
# whole run, stopped again at the end. Tests never use the caller's display.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
unset DISPLAY
"$here/wine-session.sh" start "$build/wine" || exit 1
trap '"$here/wine-session.sh" stop "$build/wine"' EXIT
cd "$build"
ctest --output-on-failure --timeout 600 ${CTEST_ARGS:-}
