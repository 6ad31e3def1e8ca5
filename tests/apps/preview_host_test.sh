#!/usr/bin/env bash
# preview_host_test.sh <preview_host>: it previews its own scene and a pair of files, and meets a
# bad argument with one line and a failure.
set -euo pipefail
host=$1
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT

refused() {
  local complaint
  if complaint=$("$host" "$@" 2>&1) || [[ $complaint != preview_host:* || $complaint == *$'\n'* ]]
  then
    echo "not refused with one line: $*: $complaint"
    exit 1
  fi
}

[[ $("$host" --help) == Usage:* ]]
"$host" --out blurred.png
"$host" --level 24 --out sharp.png
(($(stat -c %s blurred.png) < $(stat -c %s sharp.png) * 9 / 10))  # Blur compresses well.
"$host" --left sharp.png --right sharp.png --touch 10,20 --compare
[[ -s preview.png ]]

# A flat pair has no depth to find, and the host says so; a blurred frame gets no such line.
base64 -d >flat.png <<<"iVBORw0KGgoAAAANSUhEUgAAAIAAAABgCAIAAABaGO0eAAAAm0lEQVR42u3RAQ0AAAjDMED5pSODhHQS1k5SumssAABAAAAIAAABACAAAAQAgAAAEAAAAgBAAAAIAAABACAAAAQAgAAAEAAAAgBAAAAIAAABACAAAAQAgAAAEAAAAgBAAAAIAAABACAAAAQAgAAAEAAAAAQAgAAAEAAAAgBAAAAIAAABACAAAAQAgAAAEAAAAgBAAAAIAAAB+NACUUECQJzWiPsAAAAASUVORK5CYII="
[[ $("$host" --left flat.png --right flat.png --out flat_out.png 2>/dev/null) == \
   "flat_out.png came back unblurred: no valid depth,"* ]]
[[ $("$host" --out blurred.png 2>/dev/null) != *unblurred* ]]

head -c 5000 sharp.png >cut.png
refused --frobnicate
refused --level
refused --level 25
refused --touch 3
refused --left sharp.png
refused --left sharp.png --right cut.png
refused --left sharp.png --right preview.png
refused --left sharp.png --right sharp.png --touch 5000,1
refused --params missing.json
refused --left sharp.png --right sharp.png --library missing.so
