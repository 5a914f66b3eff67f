# How the test programs are registered with CTest. A native build lists
# every GoogleTest case as a test of its own. A cross build runs each
# program once with all its cases, through CMAKE_CROSSCOMPILING_EMULATOR
# (Wine takes seconds to start a program), by run_test_program.cmake, which
# also fails a program that exits 0 without having run its tests. The
# programs' own XML reports land in test-reports/ of the build folder.
include_guard(GLOBAL)
include(GoogleTest)

set(FRAMECALC_RUN_TEST_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/run_test_program.cmake)

# framecalc_test_program(<name> TARGET <target> GTEST|QTEST)
# One test <name> that runs the whole GoogleTest or Qt Test program.
function(framecalc_test_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST;QTEST" "TARGET" "")
    if(NOT CMAKE_CROSSCOMPILING)
        add_test(NAME ${name} COMMAND ${arg_TARGET})
        return()
    endif()
    set(kind gtest)
    if(arg_QTEST)
        set(kind qtest)
    endif()
    set(reports ${CMAKE_BINARY_DIR}/test-reports)
    file(MAKE_DIRECTORY ${reports})
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DREPORT=${name}.xml
                     -P ${FRAMECALC_RUN_TEST_PROGRAM}
                     -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${arg_TARGET}>
             WORKING_DIRECTORY ${reports})
endfunction()

# framecalc_gtest_cases(<target> PROPERTIES <name> <value>...)
# The cases of a GoogleTest program: each a test natively, the whole
# program as the test <target> in a cross build.
function(framecalc_gtest_cases target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
    if(CMAKE_CROSSCOMPILING)
        framecalc_test_program(${target} TARGET ${target} GTEST)
        set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
    else()
        gtest_discover_tests(${target} PROPERTIES ${arg_PROPERTIES} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# framecalc_host_launcher(<target> <variable>)
# A program the build machine can start that runs <target>: its file, or
# in a cross build a shell script running it through the emulator, for the
# scripts that start the program themselves.
function(framecalc_host_launcher target variable)
    if(NOT CMAKE_CROSSCOMPILING)
        set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
        return()
    endif()
    set(words "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR ITEMS $<TARGET_FILE:${target}>)
        string(REPLACE "'" "'\\''" word "${word}")
        string(APPEND words "'${word}' ")
    endforeach()
    set(launcher ${CMAKE_CURRENT_BINARY_DIR}/${target}-launcher)
    file(GENERATE OUTPUT ${launcher} CONTENT "#!/bin/sh\nexec ${words}\"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set(${variable} ${launcher} PARENT_SCOPE)
endfunction()

# framecalc_misuse_tests(<label.name> SOURCE <file> LAST <n> LIBRARY <target> LABEL <label>)
# Tests that a misuse does not build: <file> built with FRAMECALC_MISUSE=0
# must build (the test <prefix>_0, with the project's warnings), and with
# each misuse 1 to <n> must not. Host builds only: the tests run the build
# tool, not a program of the build.
function(framecalc_misuse_tests prefix)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;LAST;LIBRARY;LABEL" "")
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    string(REGEX REPLACE "^[^.]*[.]" "" stem ${prefix})  # engine.stored_misuse: stored_misuse
    foreach(misuse RANGE 0 ${arg_LAST})
        set(target framecalc_${stem}_${misuse})
        add_library(${target} OBJECT EXCLUDE_FROM_ALL ${arg_SOURCE})
        target_compile_definitions(${target} PRIVATE FRAMECALC_MISUSE=${misuse})
        target_link_libraries(${target} PRIVATE ${arg_LIBRARY})
        add_test(NAME ${prefix}_${misuse}
                 COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target}
                         --config $<CONFIG>)
        # One build at a time in the tree.
        set_tests_properties(${prefix}_${misuse} PROPERTIES
            LABELS "${arg_LABEL}" RESOURCE_LOCK framecalc_build_tree)
        if(misuse GREATER 0)
            # A misuse passes only by failing to build.
            set_tests_properties(${prefix}_${misuse} PROPERTIES WILL_FAIL TRUE)
        endif()
    endforeach()
    framecalc_target_options(framecalc_${stem}_0)
endfunction()
