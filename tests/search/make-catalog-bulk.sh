#!/bin/sh
# Makes, from the Linux side (in a second, where Wine takes a minute), the large tree that the
# catalog tests stop a build and a relisting in: C:\qmo-catalog-bulk\Bulk, 100 folders of 1,000
# empty files. Kept between runs; made again when a run took it away or left it incomplete.
#   make-catalog-bulk.sh <tools-dir> <build-dir>
set -eu
"$1/wine-session.sh" start "$2/wine" >/dev/null
base="$2/wine/prefix/drive_c/qmo-catalog-bulk"
[ -f "$base/Bulk/complete-100000" ] && exit 0
rm -rf "$base"
mkdir -p "$base/Bulk"
cd "$base/Bulk"
for folder in $(seq 0 99); do
  mkdir "Folder $folder"
  (cd "Folder $folder" && seq -f "bulk file %g.txt" 0 999 | tr '\n' '\0' | xargs -0 touch)
done
touch complete-100000
