# Run after a test program is built: lists its GoogleTest suites and writes one CTest entry per
# suite, so a program of a thousand tests starts a few hundred processes instead of a thousand.
#   PROGRAM   the test program
#   NAME      the program's name, the prefix of every entry ("test_core:Suite")
#   OUTPUT    the CTest script to write
#   HEARD     regular expression of the suites that measure heard audio or wall-clock timing:
#             labelled "heard" and run alone, so a busy machine cannot fail what they measure
#   QUIET     regular expression over "Suite.Test" of the tests of heard suites that measure
#             neither: they run beside other entries in an entry of their own ("NAME:Suite:quiet"),
#             so the time the machine spends on one entry at a time is spent on listening only
#   ALONE     regular expression of the suites whose tests change the process (environment,
#             signals, working folder): each of their tests keeps a process of its own
#   TIMEOUT   seconds one entry may take
#   FIXTURE   a CTest fixture (a test server the run starts once) that the suites matching the
#             regular expression FIXTURE_SUITES require

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(current "")
foreach(line IN LISTS lines)
    # Parameterised suites and tests carry "  # GetParam() = ..." after their name.
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    string(STRIP "${line}" name)
    if(name STREQUAL "")
        continue()
    endif()
    if(line MATCHES "^ ")
        list(APPEND "tests_${current}" "${name}")
    elseif(name MATCHES "\\.$")
        string(REGEX REPLACE "\\.$" "" current "${name}")
        # Disabled suites are left to GoogleTest, which skips them and says so.
        if(NOT current MATCHES "^DISABLED_")
            list(APPEND suites "${current}")
        endif()
    endif()
    # Anything else is what the program printed before its list ("Running main() from ...").
endforeach()

set(script "")
macro(add_entry entry filter labels serial)
    string(APPEND script "add_test([==[${entry}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
    set(properties "TIMEOUT ${TIMEOUT}")
    if(NOT "${labels}" STREQUAL "")
        string(APPEND properties " LABELS ${labels}")
    endif()
    if(${serial})
        string(APPEND properties " RUN_SERIAL TRUE")
    endif()
    if(NOT "${FIXTURE}" STREQUAL "" AND "${entry}" MATCHES "${FIXTURE_SUITES}")
        string(APPEND properties " FIXTURES_REQUIRED ${FIXTURE}")
    endif()
    string(APPEND script "set_tests_properties([==[${entry}]==] PROPERTIES ${properties})\n")
endmacro()

set(count 0)
foreach(suite IN LISTS suites)
    set(labels "")
    set(serial FALSE)
    if(NOT "${HEARD}" STREQUAL "" AND suite MATCHES "${HEARD}")
        set(labels heard)
        set(serial TRUE)
        set(quiet "")
        if(NOT "${QUIET}" STREQUAL "")
            foreach(test IN LISTS "tests_${suite}")
                if("${suite}.${test}" MATCHES "${QUIET}")
                    list(APPEND quiet "${suite}.${test}")
                endif()
            endforeach()
        endif()
        list(LENGTH quiet quiet_count)
        list(LENGTH "tests_${suite}" test_count)
        if(quiet_count GREATER 0 AND quiet_count LESS test_count)
            list(JOIN quiet ":" quiet_filter)
            add_entry("${NAME}:${suite}:quiet" "${quiet_filter}" "" FALSE)
            add_entry("${NAME}:${suite}" "${suite}.*-${quiet_filter}" "${labels}" ${serial})
            math(EXPR count "${count} + 2")
            continue()
        elseif(quiet_count EQUAL test_count)
            set(labels "")
            set(serial FALSE)
        endif()
    endif()
    if(NOT "${ALONE}" STREQUAL "" AND suite MATCHES "${ALONE}")
        foreach(test IN LISTS "tests_${suite}")
            add_entry("${NAME}:${suite}.${test}" "${suite}.${test}" "${labels}" ${serial})
            math(EXPR count "${count} + 1")
        endforeach()
    else()
        add_entry("${NAME}:${suite}" "${suite}.*" "${labels}" ${serial})
        math(EXPR count "${count} + 1")
    endif()
endforeach()

if(count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
