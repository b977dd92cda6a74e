#!/bin/sh
# Starts the local report and update service in the background for the tests that need it.
#   start-service.sh <state-dir>
# Writes <state-dir>/port once it listens and <state-dir>/pid for stop-service.sh.
set -eu
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
rm -f "$dir/port"
if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then kill "$(cat "$dir/pid")"; fi
nohup python3 "$here/report_service.py" --dir "$dir" --decoder "$here/../../tools/report-decode" \
    >"$dir/service.log" 2>&1 </dev/null &
echo $! >"$dir/pid"
i=0
while [ ! -s "$dir/port" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "service did not start" >&2; cat "$dir/service.log" >&2; exit 1; fi
    sleep 0.1
done
echo "service on port $(cat "$dir/port")"
