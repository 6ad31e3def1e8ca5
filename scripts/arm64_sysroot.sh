#!/usr/bin/env bash
# Unpacks the arm64 libraries that the cross build links into build/sysroot-arm64.
# Installing them as a second architecture would remove the host's own packages.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)/build/sysroot-arm64
packages=(
  libopencv-{core,imgproc,video,calib3d,features2d,flann}{-dev,406} libopencv-dnn406
  libprotobuf32 libtbb12 libtbbmalloc2 libblas3 liblapack3 libgfortran5 zlib1g
  libglx0 libglvnd0 libx11-6 libxcb1 libxau6 libxdmcp6 libbsd0 libmd0
  libcjson{1,-dev} libgtest-dev libgmock-dev ocl-icd-{libopencl1,opencl-dev}
  libpng16-16 libpng-dev zlib1g-dev
)
[[ $(cat "$root/packages" 2>/dev/null) != "${packages[*]}" ]] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache"
touch "$work/status"
apt=(apt-get -qq -o APT::Architecture=arm64 -o APT::Architectures=arm64
  -o APT::Sandbox::User="$(id -un)" -o Dir::State::Lists="$work/lists"
  -o Dir::State::Status="$work/status" -o Dir::Cache="$work/cache")
"${apt[@]}" update
(cd "$work" && "${apt[@]}" download "${packages[@]}")

rm -rf "$root"
mkdir -p "$root"
for archive in "$work"/*.deb; do dpkg -x "$archive" "$root"; done
libraries=$root/usr/lib/aarch64-linux-gnu
cp -a "$libraries"/{blas,lapack}/* "$root"/lib/aarch64-linux-gnu/* "$libraries"
echo "${packages[*]}" >"$root/packages"
