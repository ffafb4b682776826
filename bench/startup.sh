#!/usr/bin/env bash
# The time from process start to the main window shown: Kelvane with an ID store that
# opens without a prompt (unencrypted, empty), beside an empty Qt Widgets program, on
# an X server of its own. Prints the median of each over N runs and their ratio.
#   bench/startup.sh <build folder> [N]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-15}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# A free display of its own: Xvfb writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb APPDATA="$work" XDG_RUNTIME_DIR="$work"
mkdir -p "$work/Kelvane"
# PFX { 3, ContentInfo Data { AuthenticatedSafe { Data { empty SafeContents } } } }
python3 - "$work/Kelvane/Kelvane.PFX" <<'PY'
import sys
def tlv(tag, body): 
    n = len(body)
    length = bytes([n]) if n < 0x80 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([tag]) + length + body
data_oid = bytes.fromhex('06092a864886f70d010701')
safe = tlv(0x30, tlv(0x30, data_oid + tlv(0xa0, tlv(0x04, tlv(0x30, b'')))))
pfx = tlv(0x30, tlv(0x02, b'\x03') + tlv(0x30, data_oid + tlv(0xa0, tlv(0x04, safe))))
open(sys.argv[1], 'wb').write(pfx)
PY
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
measure() {
  local title=$1; shift
  for _ in $(seq "$runs"); do "$build/bench/bench_window_shown_time" "$title" "$@"; done | median
}
measure "Empty Widgets" "$build/bench/bench_empty_widgets" >/dev/null  # warm the caches
empty=$(measure "Empty Widgets" "$build/bench/bench_empty_widgets")
kelvane=$(measure "Orvisto Kelvane" "$build/kelvane/kelvane")
echo "empty Qt Widgets program: $empty ms (median of $runs)"
echo "Kelvane:                  $kelvane ms (median of $runs)"
awk -v k="$kelvane" -v e="$empty" 'BEGIN {printf "ratio Kelvane / empty: %.2f\n", k / e}'
