#!/bin/sh
# Signs copies of the test payload program under a throw-away certificate authority, for the
# updater's signature checks, and packs the cabinets the local update service serves.
#   make-signed-payloads.sh <payload.exe> <payload-old.exe> <payload-product.exe> <payload-desk.exe>
#                           <out-dir> [<QuilmoTray64.exe>]
# <payload.exe> is version 2.0.0.0, <payload-old.exe> 1.0.0.0; <payload-product.exe> (2.0.0.0)
# names another product, <payload-desk.exe> (2.0.0.0) the deskband's file. out-dir/files receives: ca.cer
# and rogue.cer (the two roots the tests trust), reference.exe (stands for the installed
# program), good.exe, renewed.exe (the same publisher's renewed certificate), other.exe (another
# publisher), untrusted.exe (the publisher's name under a root nobody trusts), impostor.exe (the
# publisher's name under the other trusted root), revoked.exe (the publisher's certificate, revoked
# in ca.crl, which its certificate names), listed.exe (a certificate that names ca.crl and is not
# in it), altered.exe (good.exe changed after signing), unsigned.exe, old.exe (unsigned,
# 1.0.0.0), older.exe (signed, 1.0.0.0), QuilmoTray64.exe (good.exe under the program's name),
# and the cabinets QuilmoTray64.cab (good.exe as QuilmoTray64.exe), QuilmoTray64-unsigned.cab,
# QuilmoTray64-older.cab (older.exe as QuilmoTray64.exe) and QuilmoTray64-cut.cab (an unsigned
# QuilmoTray64.exe followed by a member cut short); product.exe and QuilmoTray64-product.cab
# (another product of the publisher), QuilmoTray64-other.cab and -altered.cab (other.exe and
# altered.exe as QuilmoTray64.exe), QuilmoDesk64.cab (the signed deskband stand-in as
# QuilmoDesk64.dll); cabinets that deliver other names than their entry's: -new.cab (older.exe as
# QuilmoTray64.new.exe), -version.cab (good.exe as VERSION.dll), -con.cab (as CON), -two.cab
# (QuilmoTray64.exe and VERSION.dll), and -huge.cab (good.exe declared 300 MB long); with the
# sixth argument also QuilmoTray64-signed.exe, the tray program signed like reference.exe.
set -eu
payload=$1
payload_old=$2
payload_product=$3
payload_desk=$4
out=$5
tray=${6:-}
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
# A leaf whose certificate names where its authority's revocation list lies (a file URL into the
# served files, as Windows paths reach them through Wine's Z: drive).
make_leaf_with_crl() {  # name subject ca crl-url
    sed "\$a crlDistributionPoints=URI:$4" leaf.ext > "$1.ext"
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -out "$1.pem" -days 3650 \
        -extfile "$1.ext" 2>/dev/null
}
sign() {  # leaf ca in out
    osslsigncode sign -certs "$1.pem" -ac "$2.pem" -key "$1.key" -h sha256 -in "$3" -out "$4" >/dev/null
}

make_ca ca "/CN=Quilmo Test Root"
make_ca rogue "/CN=Quilmo Rogue Root"
make_ca nobody "/CN=Quilmo Untrusted Root"
make_leaf publisher "/CN=Quilmo Test Publisher" ca
make_leaf renewed "/CN=Quilmo Test Publisher" ca
make_leaf other "/CN=Another Publisher" ca
make_leaf impostor "/CN=Quilmo Test Publisher" rogue
make_leaf stranger "/CN=Quilmo Test Publisher" nobody
# The publisher's certificate revoked by its authority, and the authority's list that says so.
crl_url="file:///Z:$(cd "$files" && pwd)/ca.crl"
make_leaf_with_crl revoked "/CN=Quilmo Test Publisher" ca "$crl_url"
make_leaf_with_crl listed "/CN=Quilmo Test Publisher" ca "$crl_url"
: > index.txt
echo 1000 > crlnumber
cat > ca.cnf <<'X'
[ ca ]
default_ca = qmo
[ qmo ]
database = index.txt
crlnumber = crlnumber
default_md = sha256
default_crl_days = 3650
X
openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -revoke revoked.pem 2>/dev/null
openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -out ca.crl.pem 2>/dev/null
openssl crl -in ca.crl.pem -outform DER -out "$files/ca.crl"
openssl x509 -in ca.pem -outform DER -out "$files/ca.cer"
openssl x509 -in rogue.pem -outform DER -out "$files/rogue.cer"

cp "$payload" "$files/unsigned.exe"
cp "$payload_old" "$files/old.exe"
sign publisher ca "$payload" "$files/reference.exe"
sign publisher ca "$payload" "$files/good.exe"
sign renewed ca "$payload" "$files/renewed.exe"
sign publisher ca "$payload_old" "$files/older.exe"
sign other ca "$payload" "$files/other.exe"
sign revoked ca "$payload" "$files/revoked.exe"
sign listed ca "$payload" "$files/listed.exe"
sign publisher ca "$payload_product" "$files/product.exe"
sign publisher ca "$payload_desk" "$files/desk.exe"
sign stranger nobody "$payload" "$files/untrusted.exe"
sign impostor rogue "$payload" "$files/impostor.exe"
cp "$files/good.exe" "$files/QuilmoTray64.exe"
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
# The unsigned program whole, then a member of random bytes whose end is cut off the cabinet.
head -c 300000 /dev/urandom > "$stage/pad.bin"
(cd "$stage" && gcab -c -z "$keys/cut.cab" QuilmoTray64.exe pad.bin)
size=$(wc -c < "$keys/cut.cab")
head -c $((size - 100000)) "$keys/cut.cab" > "$files/QuilmoTray64-cut.cab"
cp "$files/older.exe" "$stage/QuilmoTray64.exe"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-older.cab" QuilmoTray64.exe)
for variant in other altered; do
    cp "$files/$variant.exe" "$stage/QuilmoTray64.exe"
    (cd "$stage" && gcab -c -z "$files/QuilmoTray64-$variant.cab" QuilmoTray64.exe)
done
cp "$files/product.exe" "$stage/QuilmoTray64.exe"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-product.cab" QuilmoTray64.exe)
cp "$files/desk.exe" "$stage/QuilmoDesk64.dll"
(cd "$stage" && gcab -c -z "$files/QuilmoDesk64.cab" QuilmoDesk64.dll)
cp "$files/older.exe" "$stage/QuilmoTray64.new.exe"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-new.cab" QuilmoTray64.new.exe)
cp "$files/good.exe" "$stage/VERSION.dll"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-version.cab" VERSION.dll)
cp "$files/good.exe" "$stage/CON"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-con.cab" CON)
cp "$files/good.exe" "$stage/QuilmoTray64.exe"
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-two.cab" QuilmoTray64.exe VERSION.dll)
# The first file entry's uncompressed size (where the header's coffFiles points) set to 300 MB.
(cd "$stage" && gcab -c -z "$files/QuilmoTray64-huge.cab" QuilmoTray64.exe)
coff=$(od -An -tu4 -j16 -N4 "$files/QuilmoTray64-huge.cab" | tr -d ' ')
printf '\000\243\341\021' | dd of="$files/QuilmoTray64-huge.cab" bs=1 seek="$coff" conv=notrunc 2>/dev/null
touch "$out/payloads.stamp"
