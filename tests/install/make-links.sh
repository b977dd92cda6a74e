#!/bin/sh
# Makes, from the Linux side, folder links in the test prefix for the folder step of the setup
# package (Wine 8 cannot make one itself, but shows a Unix symbolic link as a reparse point):
# C:\qmo-install-links\target holds keep.txt; C:\qmo-install-links\link -> target.
#   make-links.sh <tools-dir> <build-dir>
set -eu
"$1/wine-session.sh" start "$2/wine" >/dev/null
base="$2/wine/prefix/drive_c/qmo-install-links"
rm -rf "$base"
mkdir -p "$base/target"
echo keep > "$base/target/keep.txt"
ln -s target "$base/link"
