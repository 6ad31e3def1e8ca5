#!/usr/bin/env bash
# Runs a test program with Oclgrind in PoCL's place, to find accesses out of bounds in kernels:
#   scripts/oclgrind.sh build/release/bin/mat_test --gtest_filter='*Gpu*'
# Oclgrind itself only prints what it finds, so its output decides the result.
set -euo pipefail

log=$(mktemp)
trap 'rm -f "$log"' EXIT
OCL_ICD_VENDORS=/usr/lib/oclgrind/liboclgrind-rt-icd.so "$@" 2>&1 | tee "$log"
if grep -q -e 'Kernel: ' -e 'OCLGRIND FATAL' "$log"; then exit 1; fi
