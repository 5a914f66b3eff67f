# Runs a test program once with all its tests, for a cross build's CTest:
#   cmake -DKIND=gtest|qtest -DREPORT=<file.xml> -P run_test_program.cmake -- <command>...
# where <command> is the emulator and the program. The program writes its
# XML report to REPORT; its output, kept beside the report as <name>.log,
# and a Qt Test program's text log, <name>.txt (its standard output is lost
# under Wine), are shown afterwards. It passes when it exits 0 and its
# report shows it ran its tests: a GoogleTest program at least one case, a
# Qt Test program every function that -functions lists (and it must list
# one). An exit status of 0 alone would pass a program that ran nothing.

set(command "")
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after_separator)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after_separator ON)
    endif()
endforeach()
if(NOT command OR NOT REPORT OR NOT KIND MATCHES "^(gtest|qtest)$")
    message(FATAL_ERROR "usage: cmake -DKIND=gtest|qtest -DREPORT=<file.xml> "
                        "-P run_test_program.cmake -- <command>...")
endif()
# The program's output goes through a file, never a pipe: a service the
# emulator starts with the first program (Wine's) keeps what it inherited
# open long after the program ended.
string(REGEX REPLACE "\\.xml$" "" stem ${REPORT})
set(output ${stem}.log)
set(text ${stem}.txt)
# A report left by an earlier run must not speak for this one.
file(REMOVE ${REPORT} ${text})

if(KIND STREQUAL "qtest")
    execute_process(COMMAND ${command} -functions OUTPUT_FILE ${output} ERROR_FILE ${output}
                    RESULT_VARIABLE status)
    file(READ ${output} listed)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "listing the test functions failed (${status}):\n${listed}")
    endif()
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
    list(TRANSFORM functions REPLACE "\\(\\)$" "")
    if(NOT functions)
        message(FATAL_ERROR "the program lists no test function:\n${listed}")
    endif()
    set(arguments -o ${REPORT},junitxml -o ${text},txt)
else()
    set(arguments --gtest_output=xml:${REPORT})
endif()

execute_process(COMMAND ${command} ${arguments} OUTPUT_FILE ${output} ERROR_FILE ${output}
                RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${output})
if(EXISTS ${text})
    execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${text})
endif()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the program failed (${status})")
endif()
if(NOT EXISTS ${REPORT})
    message(FATAL_ERROR "the program wrote no report ${REPORT}")
endif()
file(READ ${REPORT} report)
if(KIND STREQUAL "qtest")
    set(missing "")
    foreach(function IN LISTS functions)
        # A data-driven function reports a case per row: function(row). The
        # blank keeps classname= out.
        if(NOT report MATCHES "<testcase[^>]*[ \t\r\n]name=\"${function}[\"(]")
            list(APPEND missing ${function})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "the report names no run of: ${missing}")
    endif()
elseif(NOT report MATCHES "<testcase [^>]*status=\"run\"")
    message(FATAL_ERROR "the program ran no test")
endif()
