#!/usr/bin/env bash
# Checks what ships: the installed tree of the release build, and the build for a phone.
set -euo pipefail
cd "$(dirname "$0")/.."

release=$PWD/build/release
phone=$PWD/build/phone  # As deep as the release build, so that they share the compiler cache.
work=$PWD/build/package
library=lib/libqxphone_preview_bokeh.so

fail() {
  echo "$*" >&2
  exit 1
}

install_tree() {
  rm -rf "$2"
  cmake --install "$1" --prefix "$2" >/dev/null
}

# The library's symbols, the export list and the public headers must name the same functions.
check_exports() {
  local listed
  listed=$(sed -nE 's/^ +(\w+)\*?;$/\1/p' src/exports.map | sort -u)
  diff <(echo "$listed") <(nm -DCj --defined-only "$1" | sed 's/[[(].*//' | sort -u) ||
    fail "The export list (<) and $1 (>) differ."
  diff <(echo "$listed") <(grep -hPzo '\nZOLVIC_API [^(]*\b\K\w+(?=\()' include/zolvic/*.h |
    tr '\0' '\n' | sort -u) || fail "The export list (<) and the headers (>) differ."
}

check_consumer() {
  cmake -S tests/consumer -B "$work/consumer" -G Ninja --log-level=WARNING \
    -DCMAKE_PREFIX_PATH="$work/installed" -DKEY_DIR="$release/key"
  cmake --build "$work/consumer"
  # The loader's trace shows that the DSP library, which nothing links, is found too.
  LD_DEBUG=files POCL_CACHE_DIR=$release/pocl-cache "$work/consumer/consumer" 2>"$work/log" ||
    fail "The consumer failed; see $work/log."
  grep -q "calling init: $work/installed/.*_cdsp_skel.so" "$work/log" ||
    fail "The installed DSP library was not loaded; see $work/log."
  ! grep "calling init: $release" "$work/log" || fail "The installed tree needs the build tree."
}

# The stand-ins' files play the phone's libraries. Its libOpenCL is the layer and the driver in one.
check_phone_build() {
  local vendor=$work/vendor
  mkdir -p "$vendor"
  cp "$work"/installed/lib/zolvic/* "$vendor"
  echo "INPUT($vendor/libadreno_opencl.so -l:libOpenCL.so.1)" >"$vendor/libOpenCL.so"
  cmake -S . -B "$phone" -G Ninja --log-level=WARNING \
    -DZOLVIC_PHONE=ON -DCMAKE_LIBRARY_PATH="$vendor"
  cmake --build "$phone" -j "${JOBS:-$(nproc)}"
  install_tree "$phone" "$work/phone-installed"

  local built=$work/phone-installed/$library
  check_exports "$built"
  [[ $(find "$phone" "$work/phone-installed" -name '*.so' ! -path "*/$library") == "" ]] ||
    fail "The phone's build holds a stand-in."
  [[ $(readelf -lW "$built" | awk '$1 == "LOAD" {print $NF}' | sort -u) == 0x4000 ]] ||
    fail "The segments are not aligned for 16 KB pages."
  ! grep -qF "$PWD" "$built" || fail "The phone's library names a folder of the build machine."
}

install_tree "$release" "$work/installed"
check_exports "$work/installed/$library"
check_consumer
check_phone_build
echo "The package is sound."
