#!/usr/bin/env bash
# Builds the cabinet fixtures of the archive tests into <out-dir>:
#   two.cab        a.txt and b.txt (b.txt large enough for several data blocks)
#   UPPER.CAB      c.txt, extension in capitals
#   utf.cab        one file with a non-ASCII name
#   random.cab     random bytes, no cabinet at all
#   truncated.cab  two.cab cut in the middle of its data
#   up.cab         good.txt, then "..\evil.txt"
#   updeep.cab     good.txt, then "sub\..\..\evil.txt"
#   drive.cab      good.txt, then "C:\evil.txt"
# plus src/ with the files as they went in. gcab strips leading "../" from names, so the unsafe
# names are same-length byte patches of the stored, uncompressed file names.
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'alpha\r\n' > a.txt
python3 -c "
import random
r = random.Random(7)
open('b.txt', 'wb').write(bytes(r.randrange(256) for _ in range(200000)))
open('random.cab', 'wb').write(bytes(r.randrange(256) for _ in range(4096)))
"
printf 'charlie\r\n' > c.txt
printf 'good\r\n' > good.txt
mkdir -p ab sub/aa/bb
printf 'evil\r\n' > ab/evil.txt
printf 'evil\r\n' > sub/aa/bb/evil.txt
printf 'umlaut\r\n' > "grüße.txt"

gcab -c -z two.cab a.txt b.txt
gcab -c -z UPPER.CAB c.txt
gcab -c -z utf.cab "grüße.txt"
gcab -c -z up.cab good.txt ab/evil.txt
gcab -c -z updeep.cab good.txt sub/aa/bb/evil.txt
gcab -c -z drive.cab good.txt ab/evil.txt
head -c "$(( $(stat -c %s two.cab) / 2 ))" two.cab > truncated.cab

python3 - <<'PY'
def patch(path, old, new):
    assert len(old) == len(new)
    data = open(path, 'rb').read()
    for sep in (b'\\', b'/'):
        o = old.replace(b'\\', sep)
        if data.count(o) == 1:
            open(path, 'wb').write(data.replace(o, new))
            return
    raise SystemExit('name %r not found once in %s' % (old, path))
patch('up.cab', b'ab\\evil.txt', b'..\\evil.txt')
patch('updeep.cab', b'sub\\aa\\bb\\evil.txt', b'sub\\..\\..\\evil.txt')
patch('drive.cab', b'ab\\evil.txt', b'C:\\evil.txt')
PY

rm -rf "$out/src"
mkdir -p "$out/src"
cp a.txt b.txt c.txt good.txt "grüße.txt" "$out/src/"
cp two.cab UPPER.CAB utf.cab random.cab truncated.cab up.cab updeep.cab drive.cab "$out/"
