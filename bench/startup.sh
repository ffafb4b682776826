#!/usr/bin/env bash
# The time from process start to the main window shown: Kelvane with an ID store that
# opens without a prompt (unencrypted, empty), beside an empty Qt Widgets program and
# one whose window holds a label and a button, on an X server of its own. The three
# are started in N rounds, each round in a random order (after one round that warms
# the caches and is not counted). Prints the median and spread of each and the ratios.
#   bench/startup.sh <build folder> [N]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-25}
for program in bench/bench_window_shown_time bench/bench_empty_widgets kelvane/kelvane; do
  [ -x "$build/$program" ] || {
    echo "startup.sh: $build/$program is missing; build it: ninja -C $1 kelvane bench_window_shown_time bench_empty_widgets" >&2
    exit 1
  }
done
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# A free display of its own: Xvfb writes its number once it is ready. -noreset: without
# it the server resets whenever its last client leaves, and refuses the connections
# of the next start meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY QT_QPA_PLATFORM=xcb APPDATA="$work" XDG_RUNTIME_DIR="$work"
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
# One start of program (empty, label or kelvane); its time is added to its file. A
# start that shows no window ends the benchmark: a lost sample would bias the figures.
start() {
  local ms
  case $1 in
    empty) ms=$("$build/bench/bench_window_shown_time" "Empty Widgets" "$build/bench/bench_empty_widgets") ;;
    label) ms=$("$build/bench/bench_window_shown_time" "Label and Button" "$build/bench/bench_empty_widgets" --label-and-button) ;;
    kelvane) ms=$("$build/bench/bench_window_shown_time" "Orvisto Kelvane" "$build/kelvane/kelvane") ;;
  esac || { echo "startup.sh: $1 did not show its window" >&2; exit 1; }
  echo "$ms" >>"$work/$1.ms"
}
for p in empty label kelvane; do start "$p"; rm "$work/$p.ms"; done  # warm the caches
for _ in $(seq "$runs"); do
  for p in $(shuf -e empty label kelvane); do start "$p"; done
done
# median, quartiles (nearest rank) and extremes of a file of times.
stats() {
  sort -n "$1" | awk '{a[NR] = $1}
    END {
      m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      q1 = a[int((NR + 3) / 4)]; q3 = a[int((3 * NR + 3) / 4)]
      printf "%7.1f ms   quartiles %6.1f-%6.1f   range %6.1f-%6.1f\n", m, q1, q3, a[1], a[NR]
    }'
}
median() { stats "$1" | awk '{print $1}'; }
echo "start to shown window, $runs interleaved rounds"
echo "empty Qt Widgets program: $(stats "$work/empty.ms")"
echo "label and button:         $(stats "$work/label.ms")"
echo "Kelvane:                  $(stats "$work/kelvane.ms")"
awk -v k="$(median "$work/kelvane.ms")" -v e="$(median "$work/empty.ms")" -v l="$(median "$work/label.ms")" \
  'BEGIN {printf "ratio Kelvane / empty: %.2f\nratio Kelvane / label and button: %.2f\n", k / e, k / l}'
