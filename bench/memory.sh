#!/usr/bin/env bash
# Kelvane's peak resident set size with an ID store of 1,000, 10,000 and 100,000 IDs
# (or the numbers of IDs given after N), not encrypted so that it opens without a
# prompt, on an X server of its own: from the start until the main window is shown and
# its lists are filled. Prints the file size and the peak of each, and their ratio; the
# median of N runs (3 unless given).
#   bench/memory.sh <build folder> [N [IDs...]]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-3}
sizes=("${@:3}")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
here=$(dirname "$(realpath "$0")")
for program in bench/bench_window_shown_time kelvane/kelvane; do
  [ -x "$build/$program" ] || {
    echo "memory.sh: $build/$program is missing; build it: ninja -C $1 kelvane bench_window_shown_time" >&2
    exit 1
  }
done
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# A free display of its own: Xvfb writes its number once it is ready. -noreset: the
# server stays up between the runs' connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
printf '%8s %12s %14s %7s\n' IDs "file KiB" "peak RSS KiB" ratio
for ids in "${sizes[@]}"; do
  data="$work/$ids"
  mkdir -p "$data/Kelvane"
  chmod 700 "$data"
  "$here/make_store.py" "$data/Kelvane/Kelvane.PFX" "$ids"
  file=$(( $(stat -c %s "$data/Kelvane/Kelvane.PFX") / 1024 ))
  peak=$(for _ in $(seq "$runs"); do
    APPDATA="$data" XDG_RUNTIME_DIR="$data" \
      "$build/bench/bench_window_shown_time" --peak-rss "Orvisto Kelvane" "$build/kelvane/kelvane" | cut -d' ' -f2
  done | median) || { echo "memory.sh: Kelvane did not show its window with $ids IDs" >&2; exit 1; }
  awk -v i="$ids" -v f="$file" -v p="$peak" 'BEGIN {printf "%8d %12d %14d %7.1f\n", i, f, p, p / f}'
done
