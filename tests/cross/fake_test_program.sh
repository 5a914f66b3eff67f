#!/bin/sh
# A stand-in for a GoogleTest or Qt Test program, behaving as FAKE_MODE
# says, for run_test_program_test.cmake. It answers -functions as Qt Test
# does and writes its report where --gtest_output=xml: or -o FILE,junitxml
# asks, a Qt Test program's text log where -o FILE,txt asks.
set -eu
if [ "${1-}" = -functions ]; then
    case $FAKE_MODE in
    qt-lists-nothing) ;;
    *) printf 'alpha()\r\nbeta()\r\n' ;;
    esac
    exit 0
fi
log=/dev/stdout
case ${1-} in
--gtest_output=xml:*) report=${1#--gtest_output=xml:} ;;
-o) report=${2%,junitxml} log=${4%,txt} ;;
*) echo "unexpected arguments: $*" >&2; exit 2 ;;
esac
case $FAKE_MODE in
gtest-ran)
    echo '<testsuites tests="1"><testsuite><testcase name="a" status="run" result="completed"/></testsuite></testsuites>' >"$report" ;;
gtest-skipped)
    echo '<testsuites tests="1"><testsuite><testcase name="a" status="run" result="skipped"/></testsuite></testsuites>' >"$report" ;;
gtest-ran-none)
    echo '<testsuites tests="0" name="AllTests"></testsuites>' >"$report" ;;
gtest-ran-disabled-only)
    echo '<testsuites tests="1"><testsuite><testcase name="a" status="notrun" result="suppressed"/></testsuite></testsuites>' >"$report" ;;
gtest-failed)
    echo '<testsuites tests="1"><testsuite><testcase name="a" status="run" result="completed"><failure/></testcase></testsuite></testsuites>' >"$report"
    exit 1 ;;
silent) ;;
qt-ran-all)
    echo '<testsuite><testcase name="initTestCase" classname="T"/><testcase name="alpha" classname="T"/><testcase name="beta(first row)" classname="T"/></testsuite>' >"$report" ;;
qt-lists-nothing)
    echo '<testsuite><testcase name="initTestCase" classname="T"/><testcase name="cleanupTestCase" classname="T"/></testsuite>' >"$report" ;;
qt-stopped-early)
    echo '<testsuite><testcase name="initTestCase" classname="T"/><testcase name="alpha" classname="T"/><testcase name="betamax" classname="beta"/></testsuite>' >"$report" ;;
*) echo "unknown FAKE_MODE $FAKE_MODE" >&2; exit 2 ;;
esac
echo "Totals: as FAKE_MODE=$FAKE_MODE says" >"$log"
