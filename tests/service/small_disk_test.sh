#!/bin/sh
# The orders' database on a disk that fills, and on a read-only one: a 256 KiB
# tmpfs, mounted in a mount namespace of this test alone (so that nothing
# stays mounted, whatever becomes of the test), for the cases of
# framecalc_orders_tests that FRAMECALC_SMALL_DISK names.
# Usage: small_disk_test.sh TESTS_PROGRAM WORK_FOLDER
set -eu
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skip: no mount namespace here (unshare refused: not root?)"
    exit 0
fi
for case in AFullDiskRefusesTheOrderAndKeepsTheOthers AReadOnlyFileSystemIsAFaultAtOpeningAndStillReads; do
    mkdir -p "$work/$case"
    unshare --mount --propagation private sh -c '
        if ! mount -t tmpfs -o size=256k tmpfs "$1" 2>/dev/null; then
            echo "skip: a tmpfs cannot be mounted here"
            exit 0
        fi
        FRAMECALC_SMALL_DISK=$1 exec "$2" --gtest_filter="OrderStoreDisk.$3"' \
        sh "$work/$case" "$program" "$case"
done
