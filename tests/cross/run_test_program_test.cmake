# cmake/run_test_program.cmake against a stand-in program behaving in
# every way a cross build's test program may: it must pass only a
# program that exited 0 and ran its tests, and say why it failed one.
#   cmake -DRUNNER=<run_test_program.cmake> -DFAKE=<fake_test_program.sh>
#         -DWORK=<folder> -P run_test_program_test.cmake

# kind|mode|expected: "pass", or a text the failure must print.
set(cases
    "gtest|gtest-ran|pass"
    "gtest|gtest-skipped|pass"
    "gtest|gtest-ran-none|the program ran no test"
    "gtest|gtest-ran-disabled-only|the program ran no test"
    "gtest|gtest-failed|the program failed (1)"
    "gtest|silent|the program wrote no report"
    "qtest|qt-ran-all|pass"
    "qtest|qt-lists-nothing|the program lists no test function"
    "qtest|qt-stopped-early|the report names no run of: beta"
    "qtest|silent|the program wrote no report")

file(MAKE_DIRECTORY ${WORK})
set(wrong "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 kind)
    list(GET fields 1 mode)
    list(GET fields 2 expected)
    # A passing report of an earlier run, which must not count for this one.
    file(WRITE ${WORK}/${mode}.xml "<testsuites><testsuite><testcase name=\"alpha\" "
         "status=\"run\"/><testcase name=\"beta\" status=\"run\"/></testsuite></testsuites>")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env FAKE_MODE=${mode}
                ${CMAKE_COMMAND} -DKIND=${kind} -DREPORT=${mode}.xml -P ${RUNNER} -- sh ${FAKE}
        WORKING_DIRECTORY ${WORK}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # CMake wraps its messages: compare with the spaces folded.
    string(REGEX REPLACE "[ \r\n]+" " " folded "${out}")
    if(expected STREQUAL "pass")
        if(NOT status EQUAL 0)
            list(APPEND wrong "${kind} ${mode}: failed, expected to pass:\n${out}")
        endif()
        # What the program printed reaches CTest's log.
        string(FIND "${out}" "Totals: as FAKE_MODE=${mode}" at)
        if(at EQUAL -1)
            list(APPEND wrong "${kind} ${mode}: the program's output is missing:\n${out}")
        endif()
    elseif(status EQUAL 0)
        list(APPEND wrong "${kind} ${mode}: passed, expected \"${expected}\"")
    else()
        string(FIND "${folded}" "${expected}" at)
        if(at EQUAL -1)
            list(APPEND wrong "${kind} ${mode}: failed without \"${expected}\":\n${out}")
        endif()
    endif()
endforeach()
if(wrong)
    list(JOIN wrong "\n" wrong)
    message(FATAL_ERROR "${wrong}")
endif()
list(LENGTH cases count)
message(STATUS "${count} cases as expected")
