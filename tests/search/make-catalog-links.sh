#!/bin/sh
# Makes, from the Linux side, a folder holding a directory link, for the catalog test to move into
# its tree: Wine 8 cannot make a link itself, but shows a Unix symbolic link as a reparse point
# (and moving a link moves its target, so the test moves the folder that holds it).
#   make-catalog-links.sh <tools-dir> <build-dir>
# C:\qmo-catalog-links\Linked\link to root -> . (a link back to the folder that holds it).
set -eu
"$1/wine-session.sh" start "$2/wine" >/dev/null
base="$2/wine/prefix/drive_c/qmo-catalog-links"
rm -rf "$base"
mkdir -p "$base/Linked"
ln -s . "$base/Linked/link to root"
