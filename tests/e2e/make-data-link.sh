#!/bin/sh
# Makes, from the Linux side, a user data folder that is a directory link (Wine 8 cannot make one
# itself, but shows a Unix symbolic link as a reparse point):
#   make-data-link.sh <tools-dir> <build-dir>
# C:\qmo-datalink\roaming\Quilmo -> ..\target; C:\qmo-datalink\target holds a trace.log a few bytes
# short of the trace file's 1 MiB cap, so that any line appended through the link would rotate it.
set -eu
"$1/wine-session.sh" start "$2/wine" >/dev/null
base="$2/wine/prefix/drive_c/qmo-datalink"
rm -rf "$base"
mkdir -p "$base/roaming" "$base/target"
head -c 1048570 /dev/zero | tr '\0' x > "$base/target/trace.log"
ln -s ../target "$base/roaming/Quilmo"
