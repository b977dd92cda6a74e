#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the build tree's private session.
#   wine-run.sh --state <state-dir> <program.exe> [arguments...]
set -euo pipefail
[ "${1:-}" = "--state" ] || { echo "usage: $0 --state <dir> <exe> [args]" >&2; exit 2; }
state=$2; shift 2
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-session.sh" start "$state"
eval "$("$here/wine-session.sh" env "$state")"
exec wine "$@"
