#!/usr/bin/env bash
# Instructions a CPU-only frame, counted by callgrind, whatever the machine's load:
#   frame_instructions.sh PREVIEW_FRAMES [WIDTH]...
# For each width (default 1440) two runs of PREVIEW_FRAMES differ only in the frames they process,
# and the difference is shared among those frames. Repeats to about 0.01 %.
set -euo pipefail

frames=58  # Two calibration periods, so the job mix of a long run.
program=$1
shift
widths=("${@:-1440}")

if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed; make setup installs it" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one run, from callgrind's closing lines.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/$1-$2.out" "$program" count "$1" "$2" \
    2>"$work/$1-$2.log" >/dev/null || {
    cat "$work/$1-$2.log" >&2
    return 1
  }
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/$1-$2.log"
}

printf '%-11s %16s %12s\n' size instructions "a pixel"
for width in "${widths[@]}"; do
  height=$((width * 3 / 4))
  count "$width" 0 >"$work/base" &
  base=$!
  count "$width" "$frames" >"$work/full" &
  wait $! && wait $base
  per_frame=$((($(cat "$work/full") - $(cat "$work/base")) / frames))
  printf '%-11s %16s %12s\n' "${width}x$height" "$per_frame" \
    "$(awk -v n="$per_frame" -v p=$((width * height)) 'BEGIN { printf "%.1f", n / p }')"
done
