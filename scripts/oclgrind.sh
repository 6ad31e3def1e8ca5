#!/usr/bin/env bash
# Runs a test program with Oclgrind in PoCL's place, to find accesses out of bounds in kernels:
#   scripts/oclgrind.sh build/release/bin/mat_test --gtest_filter='*Gpu*'
# Oclgrind itself only prints what it finds, so its output decides the result.
set -euo pipefail

# Oclgrind cannot run the TP10 tests, so they join whatever the caller's filter leaves out.
filter=${GTEST_FILTER:-*}
for argument in "$@"; do
  if [[ $argument == --gtest_filter=* ]]; then filter=${argument#*=}; fi
done
if [[ $filter == *-* ]]; then filter+=':*Tp10*'; else filter+='-*Tp10*'; fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
OCL_ICD_VENDORS=/usr/lib/oclgrind/liboclgrind-rt-icd.so "$@" --gtest_filter="$filter" 2>&1 | tee "$log"
if grep -q -e 'Kernel: ' -e 'OCLGRIND FATAL' "$log"; then exit 1; fi
