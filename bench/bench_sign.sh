#!/usr/bin/env bash
# The signed EXE's check before anything runs, against what a user would run instead: the stub's
# --sfx-verify (signature over every byte, then the archive's directory) on an EXE of about 200 MB,
# against minisign -V of the same bytes and their detached signature, b2sum and sha256sum of them,
# and the stub's own --sfx-test (every entry's CRC). The EXE is signed here with minisign and its
# trailer written as the builder writes it, so only the stub needs building (Release build folder).
# Usage: bench/bench_sign.sh [runs, default 5] [megabytes, default 200]
set -euo pipefail
runs="${1:-5}"
megabytes="${2:-200}"
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
. "$here/bench/timing.sh"
stub=$(bench_stub "$here")
command -v minisign >/dev/null || { echo "bench_sign: minisign is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/app"
printf '#!/bin/sh\nexit 0\n' > "$work/app/Setup.exe"
chmod 755 "$work/app/Setup.exe"
head -c $((megabytes * 1024 * 1024)) /dev/urandom > "$work/app/data.bin"
(cd "$work/app" && zip -q -0 "$work/app.zip" Setup.exe data.bin)
minisign -G -W -p "$work/k.pub" -s "$work/k.key" >/dev/null

# The stub marked with the key, the archive, the signature over both, then the trailer.
python3 - "$stub" "$work/app.zip" "$work/k.pub" "$work/signed" <<'PY'
import base64, sys
stub, archive, pub, out = sys.argv[1:]
key = base64.b64decode(open(pub).read().split('\n')[1])
data = bytearray(open(stub, 'rb').read())
marker = b'KORVEX-SFX-PUBLISHER-KEY-FIELD:\0'
at = data.index(marker) + len(marker)
data[at:at + 41] = b'S' + key[2:42]
open(out, 'wb').write(bytes(data) + open(archive, 'rb').read())
PY
minisign -S -s "$work/k.key" -m "$work/signed" -t "file:app_setup.exe	hashed" >/dev/null
python3 - "$work/signed" "$work/signed.minisig" "$work/app_setup.exe" <<'PY'
import struct, sys
signed, sig, out = sys.argv[1:]
body = open(signed, 'rb').read(); text = open(sig, 'rb').read()
open(out, 'wb').write(body + text + struct.pack('<IQ', len(text), len(body)) + b'KXSIGN01')
PY
chmod 755 "$work/app_setup.exe"
"$work/app_setup.exe" --sfx-verify >/dev/null

# Best of $runs, in milliseconds, of the command "$@".
best() { echo $(( $(best_ns "$@") / 1000000 )); }
cat "$work/app_setup.exe" >/dev/null  # in the page cache for every run alike

size=$(stat -c %s "$work/app_setup.exe")
verify=$(best "$work/app_setup.exe" --sfx-verify)
crc=$(best "$work/app_setup.exe" --sfx-test)
mini=$(best minisign -Vq -p "$work/k.pub" -m "$work/signed")
b2=$(best b2sum "$work/signed")
sha=$(best sha256sum "$work/signed")
echo "signed EXE of $((size / 1048576)) MB, best of $runs runs:"
printf '  %-36s %6s ms\n' "stub --sfx-verify (signature)" "$verify" "minisign -V (same bytes)" "$mini" \
  "b2sum" "$b2" "sha256sum" "$sha" "stub --sfx-test (every CRC)" "$crc"
echo "  stub size: $(stat -c %s "$stub") bytes"
