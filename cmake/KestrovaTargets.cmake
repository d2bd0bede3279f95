# Shared helpers for Kestrova targets: warnings, sanitizers, and the headless check.

set_property(GLOBAL PROPERTY KESTROVA_HEADLESS_TARGETS "")

function(kestrova_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
        $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter -Werror
        # GCC 12 reports std::string concatenation at -O2/-O3 as overlapping memcpy (a known
        # false positive of its -Wrestrict); it would fail every optimised build.
        $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
    if(KESTROVA_FUZZ AND target MATCHES "^kestrova_(audio|sound)$")
        # The sound engine reads no outside text: built plain, it halves the fuzzers' build.
    elseif(KESTROVA_FUZZ)
        # Coverage hooks for the fuzzer in the parsers' libraries; the fuzzer's main is linked by
        # its targets alone. A finding of UBSan ends the run like one of ASan.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
            -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    elseif(KESTROVA_SANITIZE)
        # Without the null and alignment checks: they share one record of data per pointer use,
        # which made the programs' writable data 160 MB, registered at each start and scanned for
        # leaks at each exit. The address sanitizer still stops at a null dereference, with its
        # stack; x86 takes misaligned loads. GCC leaves float-to-integer overflow out of
        # "undefined": a number text of 9e99 read into an integer is asked for by name.
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
            -fno-sanitize=null,alignment -fno-omit-frame-pointer -fno-sanitize-recover=all)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    elseif(KESTROVA_TSAN)
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    endif()
endfunction()

# A library of ours that must never link Qt.
function(kestrova_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    kestrova_target_defaults(${name})
    set_property(GLOBAL APPEND PROPERTY KESTROVA_HEADLESS_TARGETS ${name})
endfunction()

# What every test program shares. Its sources compile in batches of eight (one translation unit
# each), which halves the build: GoogleTest and our headers are parsed and their templates emitted
# once per batch instead of once per file; names at file scope must therefore differ between the
# files of a folder. The program is not position-independent: a sanitized PIE of this size spends
# seconds relocating itself before its first test, and every suite is a process of its own. After
# each build it is listed for CTest, one entry per GoogleTest suite (target <name>_suites, part of
# the default build).
# HEARD and ALONE are regular expressions over suite names, QUIET over "Suite.Test" names (see
# kestrova_list_suites.cmake).
function(kestrova_test_program name)
    cmake_parse_arguments(ARG "" "HEARD;QUIET;ALONE;TIMEOUT;FIXTURE;FIXTURE_SUITES" "" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a batch every file's fixtures sit in what the compiler takes for an included file.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    # ThreadSanitizer lays out its shadow memory for position-independent programs.
    if(NOT KESTROVA_TSAN)
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_link_options(${name} PRIVATE -no-pie)
    endif()
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    set(lister "${PROJECT_SOURCE_DIR}/cmake/kestrova_list_suites.cmake")
    # The listing depends on these arguments too: a changed heard or quiet list re-lists the suites
    # without the program being linked again (the file is rewritten only when they change).
    set(arguments_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.arguments")
    file(CONFIGURE OUTPUT "${arguments_file}" CONTENT
        "${ARG_HEARD}\n${ARG_QUIET}\n${ARG_ALONE}\n${ARG_TIMEOUT}\n${ARG_FIXTURE}\n${ARG_FIXTURE_SUITES}\n")
    add_custom_command(OUTPUT "${ctest_file}"
        COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${name}>" -D "NAME=${name}"
            -D "OUTPUT=${ctest_file}" -D "HEARD=${ARG_HEARD}" -D "QUIET=${ARG_QUIET}" -D "ALONE=${ARG_ALONE}"
            -D "TIMEOUT=${ARG_TIMEOUT}" -D "FIXTURE=${ARG_FIXTURE}"
            -D "FIXTURE_SUITES=${ARG_FIXTURE_SUITES}" -P "${lister}"
        DEPENDS ${name} "${lister}" "${arguments_file}"
        COMMENT "Listing the suites of ${name}"
        VERBATIM)
    add_custom_target(${name}_suites ALL DEPENDS "${ctest_file}")
    # A build of some programs only (the ThreadSanitizer set) lists nothing for the others.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(WRITE "${include_file}" "if(EXISTS \"${ctest_file}\")\n    include(\"${ctest_file}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# A GoogleTest executable registered with CTest, one per source folder.
function(kestrova_add_test name)
    cmake_parse_arguments(ARG "HEADLESS" "HEARD;QUIET;ALONE;FIXTURE;FIXTURE_SUITES" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE KESTROVA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    kestrova_target_defaults(${name})
    if(ARG_HEADLESS)
        set_property(GLOBAL APPEND PROPERTY KESTROVA_HEADLESS_TARGETS ${name})
    endif()
    kestrova_test_program(${name} HEARD "${ARG_HEARD}" QUIET "${ARG_QUIET}" ALONE "${ARG_ALONE}"
        FIXTURE "${ARG_FIXTURE}" FIXTURE_SUITES "${ARG_FIXTURE_SUITES}")
endfunction()

function(_kestrova_collect_links target out_var visited_var)
    set(visited ${${visited_var}})
    if(target IN_LIST visited)
        return()
    endif()
    list(APPEND visited ${target})
    set(found "")
    if(TARGET ${target})
        get_target_property(aliased ${target} ALIASED_TARGET)
        if(aliased)
            set(target ${aliased})
        endif()
        get_target_property(type ${target} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${target} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND links ${iface})
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link MATCHES "Qt[0-9]*::|Qt[0-9]+[A-Za-z]+|libQt")
                list(APPEND found "${link}")
            else()
                _kestrova_collect_links("${link}" sub visited)
                list(APPEND found ${sub})
            endif()
        endforeach()
    endif()
    set(${out_var} ${found} PARENT_SCOPE)
    set(${visited_var} ${visited} PARENT_SCOPE)
endfunction()

# Fails the configure step when a headless target reaches Qt, directly or through another target.
function(kestrova_check_no_qt)
    get_property(targets GLOBAL PROPERTY KESTROVA_HEADLESS_TARGETS)
    foreach(target IN LISTS targets)
        set(visited "")
        _kestrova_collect_links(${target} qt visited)
        if(qt)
            message(FATAL_ERROR "${target} must not link Qt, but reaches: ${qt}")
        endif()
    endforeach()
endfunction()
