#!/usr/bin/env bash
# Checks every include of the tray program, its tests and benchmarks against the dependencies the
# CMake files declare (`qmo_subsystem(<name> DEPENDS ...)`, the targets' libraries); see
# check-layers.py. Prints each breach; exits 1 when there is one.
#   check-layers.sh [source-dir]
set -euo pipefail
exec python3 "$(dirname "$0")/check-layers.py" "$@"
