#!/bin/sh
# Signs copies of the test payload program under a throw-away certificate authority, for the
# updater's signature checks, and packs the cabinets the local update service serves.
#   make-signed-payloads.sh <payload.exe> <out-dir> [<QuilmoTray64.exe>]
# out-dir/files receives: ca.cer (the root the tests trust), reference.exe (stands for the
# installed program), good.exe, other.exe (another publisher), untrusted.exe (a root nobody
# trusts), altered.exe (good.exe changed after signing), unsigned.exe, and the cabinets
# QuilmoTray64.cab (good.exe as QuilmoTray64.exe) and QuilmoTray64-unsigned.cab; with the third
# argument also QuilmoTray64-signed.exe, the tray program signed like reference.exe.
set -eu
payload=$1
out=$2
tray=${3:-}
keys=$out/keys
files=$out/files
rm -rf "$keys" "$files"
mkdir -p "$keys" "$files"
cd "$keys"

cat > ca.ext <<'X'
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
X
cat > leaf.ext <<'X'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
authorityKeyIdentifier=keyid
X

make_ca() {  # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 3650 \
        -subj "$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        2>/dev/null
}
make_leaf() {  # name subject ca
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -out "$1.pem" -days 3650 \
        -extfile leaf.ext 2>/dev/null
}
sign() {  # leaf ca in out
    osslsigncode sign -certs "$1.pem" -ac "$2.pem" -key "$1.key" -h sha256 -in "$3" -out "$4" >/dev/null
}

make_ca ca "/CN=Quilmo Test Root"
make_ca rogue "/CN=Quilmo Rogue Root"
make_leaf publisher "/CN=Quilmo Test Publisher" ca
make_leaf other "/CN=Another Publisher" ca
make_leaf impostor "/CN=Quilmo Test Publisher" rogue
openssl x509 -in ca.pem -outform DER -out "$files/ca.cer"

cp "$payload" "$files/unsigned.exe"
sign publisher ca "$payload" "$files/reference.exe"
sign publisher ca "$payload" "$files/good.exe"
sign other ca "$payload" "$files/other.exe"
sign impostor rogue "$payload" "$files/untrusted.exe"
if [ -n "$tray" ]; then sign publisher ca "$tray" "$files/QuilmoTray64-signed.exe"; fi
cp "$files/good.exe" "$files/altered.exe"
# One byte of the program's code, well inside the hashed image.
printf 'Z' | dd of="$files/altered.exe" bs=1 seek=1100 conv=notrunc 2>/dev/null

stage=$keys/stage
mkdir -p "$stage"
cp "$files/good.exe" "$stage/QuilmoTray64.exe"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64.cab" QuilmoTray64.exe)
cp "$files/unsigned.exe" "$stage/QuilmoTray64.exe"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-unsigned.cab" QuilmoTray64.exe)
touch "$out/payloads.stamp"
