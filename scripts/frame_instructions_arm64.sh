#!/usr/bin/env bash
# Guest instructions a CPU-only frame of the arm64 build, counted under qemu-aarch64 as on the
# phone's cores (NEON back ends):
#   frame_instructions_arm64.sh BUILD_DIR [WIDTH]...
# preview_frames marks the frames after the warm-up as its window; a plugin of ours counts the
# instructions of every guest thread in it. With PROFILE=N the N functions that run the most
# instructions in the window follow, with their share.
set -euo pipefail

frames=58  # Two calibration periods, as on x86.
build=$1
shift
widths=("${@:-1440}")
root=$(cd "$(dirname "$0")/.." && pwd)
sysroot_libraries=$root/build/sysroot-arm64/usr/lib/aarch64-linux-gnu

plugin=$build/insn_count.so
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$plugin" "$root/bench/qemu/insn_count.c"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-11s %16s %12s\n' size instructions "a pixel"
for width in "${widths[@]}"; do
  height=$((width * 3 / 4))
  FRAME_MAPS=$work/maps qemu-aarch64 -cpu cortex-a76 -L /usr/aarch64-linux-gnu \
    -E "LD_LIBRARY_PATH=$sysroot_libraries" -E "FRAME_MAPS=$work/maps" \
    -d plugin -plugin "$plugin,profile=$work/profile" \
    "$build/bin/preview_frames" count "$width" "$frames" >"$work/out" 2>&1 || {
    cat "$work/out" >&2
    exit 1
  }
  window=$(sed -n 's/^window instructions \([0-9]*\)$/\1/p' "$work/out")
  per_frame=$((window / frames))
  printf '%-11s %16s %12s\n' "${width}x$height" "$per_frame" \
    "$(awk -v n="$per_frame" -v p=$((width * height)) 'BEGIN { printf "%.1f", n / p }')"
  if [[ ${PROFILE:-0} -gt 0 ]]; then
    python3 "$root/scripts/guest_profile.py" "$work/maps" "$work/profile" "$frames" "$PROFILE"
  fi
done
