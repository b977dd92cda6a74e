#!/bin/sh
# Makes, from the Linux side, a folder holding directory links, for the catalog test to move into
# its tree: Wine 8 cannot make a link itself, but shows a Unix symbolic link as a reparse point
# (and moving a link moves its target, so the test moves the folder that holds them).
#   make-catalog-links.sh <tools-dir> <build-dir>
# C:\qmo-catalog-links\Linked\link to root -> . (a link back to the folder that holds it), and
# C:\qmo-catalog-links\Linked\outside -> C:\qmo-catalog-links\Outside (a link out of the tree, to
# a folder holding "outside note.txt").
set -eu
"$1/wine-session.sh" start "$2/wine" >/dev/null
base="$(cd "$2" && pwd)/wine/prefix/drive_c/qmo-catalog-links"
rm -rf "$base"
mkdir -p "$base/Linked" "$base/Outside"
touch "$base/Outside/outside note.txt"
ln -s . "$base/Linked/link to root"
ln -s "$base/Outside" "$base/Linked/outside"
