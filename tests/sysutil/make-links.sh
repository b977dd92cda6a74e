#!/bin/sh
# Makes, from the Linux side, a folder tree in the test prefix that holds directory links: Wine 8
# cannot make one itself, but shows a Unix symbolic link as a reparse point.
#   make-links.sh <tools-dir> <build-dir>
# C:\qmo-links\tree holds file.txt, sub\file.txt, link -> ..\outside and sub\link -> ..\..\outside;
# C:\qmo-links\rootlink -> outside; C:\qmo-links\outside holds keep.txt.
set -eu
"$1/wine-session.sh" start "$2/wine" >/dev/null
base="$2/wine/prefix/drive_c/qmo-links"
rm -rf "$base"
mkdir -p "$base/tree/sub" "$base/outside"
echo keep > "$base/outside/keep.txt"
echo x > "$base/tree/file.txt"
echo x > "$base/tree/sub/file.txt"
ln -s ../outside "$base/tree/link"
ln -s ../../outside "$base/tree/sub/link"
ln -s outside "$base/rootlink"
