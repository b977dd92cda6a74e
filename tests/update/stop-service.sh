#!/bin/sh
# Stops the service that start-service.sh started in <state-dir>.
dir=$1
if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid" "$dir/port"
fi
exit 0
