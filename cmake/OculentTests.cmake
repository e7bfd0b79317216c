include(GoogleTest)
find_package(GTest REQUIRED)

# oculent_add_test_folder(<folder> LIBS <libs...> [GL] [LABEL <label>] [SERIAL] [NAME <name>] [SOURCES <files...>]
#                         [ENVIRONMENT <VAR=value...>] [COST <n>]
#                         [FILTERED_TESTS <gtest filter> FILTERED_ENVIRONMENT_MODIFICATION <VAR=op:value...>])
#
# One test executable per folder below tests/, built from every .cpp file of the folder
# (or the given SOURCES). Every test runs with OCULENT_HEADLESS=1 so nothing waits for a
# person; GL adds the CTest label "gl", which ./test.sh runs under Xvfb. LABEL gives another one
# label (e.g. "vtk" for toolkit threads the thread sanitizer cannot see); an executable whose
# label is in OCULENT_TEST_SKIP_LABELS is left out of the default build and of CTest (the
# thread-sanitizer pass skips gl, vtk and itk). A folder with more
# than one executable (headless and GL) names the others with NAME (target <name>_tests).
# Tests run in the checkout's root, as a developer runs a binary by hand: a test that writes
# into its working directory instead of its temporary folder leaves a stray file there, which
# ./test.sh's clean-checkout guard reports (in the build folder it would go unseen).
# SERIAL runs the tests alone (real X input moves the one pointer of the shared display).
# The tests whose GoogleTest names match FILTERED_TESTS (a --gtest_filter pattern) also get the
# CTest ENVIRONMENT_MODIFICATION entries given, for example
# "ASAN_OPTIONS=string_append::max_allocation_size_mb=64" for the hostile-input tests.
# With OCULENT_TEST_SHARDS > 0 (the address-sanitizer pass) an executable runs as that many CTest tests,
# each one process running its share of the tests through GoogleTest's sharding: a sanitized
# process costs a large part of a short test, and the per-process fixtures (sample atlas, GL
# window) are made once per share instead of once per test. Every test still runs; a failing
# share prints the names of its failing tests.
function(_oculent_add_test_shards)
    set(shards ${OCULENT_TEST_SHARDS})
    if(ARG_SERIAL)
        set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    set(environment OCULENT_HEADLESS=1 ${ARG_ENVIRONMENT})
    set(filter "*")
    if(ARG_FILTERED_TESTS)
        set(filter "-${ARG_FILTERED_TESTS}")
        # The filtered tests need their own environment: one process of their own.
        set(name "${folder}.${target}.filtered")
        add_test(NAME ${name} COMMAND ${target} "--gtest_filter=${ARG_FILTERED_TESTS}"
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
        set_tests_properties(${name} PROPERTIES ${label_property}
            ENVIRONMENT "${environment}" RUN_SERIAL ${serial} TIMEOUT 3000 COST ${ARG_COST})
        if(ARG_FILTERED_ENVIRONMENT_MODIFICATION)
            set_tests_properties(${name} PROPERTIES
                ENVIRONMENT_MODIFICATION "${ARG_FILTERED_ENVIRONMENT_MODIFICATION}")
        endif()
    endif()
    foreach(index RANGE ${last})
        set(name "${folder}.${target}.share_${index}_of_${shards}")
        add_test(NAME ${name} COMMAND ${target} "--gtest_filter=${filter}" WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
        set_tests_properties(${name} PROPERTIES ${label_property}
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
            RUN_SERIAL ${serial} TIMEOUT 3000 COST ${ARG_COST})
    endforeach()
endfunction()

function(oculent_add_test_folder folder)
    cmake_parse_arguments(ARG "GL;SERIAL" "NAME;LABEL;FILTERED_TESTS;COST" "LIBS;SOURCES;ENVIRONMENT;FILTERED_ENVIRONMENT_MODIFICATION"
                          ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    if(NOT ARG_NAME)
        set(ARG_NAME ${folder})
    endif()
    set(target ${ARG_NAME}_tests)
    set(label "")
    if(ARG_GL)
        set(label gl)
    elseif(ARG_LABEL)
        set(label ${ARG_LABEL})
    endif()
    # A pass that skips the label builds none of its executables; the target still exists for
    # the folder's own settings of it.
    set(skipped FALSE)
    if(label AND label IN_LIST OCULENT_TEST_SKIP_LABELS)
        set(skipped TRUE)
        add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    else()
        add_executable(${target} ${ARG_SOURCES})
    endif()
    # The sanitized builds compile test sources unoptimised (tests/CMakeLists.txt), but ITK's
    # pipelines are templates the test sources instantiate too, and the linker keeps one copy of
    # each for the whole executable: the toolkit tests keep the library's optimisation, or the
    # registrations under test would run unoptimised.
    set(own_headers FALSE)
    if(OCULENT_SANITIZE AND label STREQUAL "itk")
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
        set(own_headers TRUE)
    endif()
    # Poco's interface defines file-offset and X/Open macros that change the standard headers, so
    # its users compile the headers with them; a precompiled header is only used at the
    # optimisation it was made with.
    if(own_headers OR ARG_LIBS MATCHES "(^|;)Poco::")
        target_precompile_headers(${target} PRIVATE ${OCULENT_TEST_PRECOMPILED_HEADERS})
    else()
        target_precompile_headers(${target} REUSE_FROM oculent_test_pch)
    endif()
    oculent_precompiled_header_warnings(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} oculent_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    oculent_warnings(${target})
    # The folder's label comes from its directory; the discovery script flattens a list of
    # labels given per test, so a test carries at most the one label "gl".
    set_property(DIRECTORY APPEND PROPERTY LABELS ${folder})
    if(skipped)
        return()
    endif()
    set(label_property "")
    if(label)
        set(label_property LABELS ${label})
    endif()
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    # A parallel CTest run starts the costlier tests first; without it a few long tests of the
    # last executables would run alone at the end.
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    if(OCULENT_TEST_SHARDS GREATER 0)
        _oculent_add_test_shards()
        return()
    endif()
    if(NOT ARG_FILTERED_TESTS)
        gtest_discover_tests(${target}
            TEST_PREFIX "${folder}."
            TEST_LIST ${target}_TESTS
            DISCOVERY_MODE PRE_TEST
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            PROPERTIES
                ${label_property}
                ENVIRONMENT "OCULENT_HEADLESS=1"
                RUN_SERIAL ${serial}
                COST ${ARG_COST}
                TIMEOUT 600)
    else()
        gtest_discover_tests(${target}
            TEST_PREFIX "${folder}."
            TEST_FILTER "-${ARG_FILTERED_TESTS}"
            TEST_LIST ${target}_TESTS
            DISCOVERY_MODE PRE_TEST
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            PROPERTIES
                ${label_property}
                ENVIRONMENT "OCULENT_HEADLESS=1"
                RUN_SERIAL ${serial}
                COST ${ARG_COST}
                TIMEOUT 600)
        gtest_discover_tests(${target}
            TEST_PREFIX "${folder}."
            TEST_FILTER "${ARG_FILTERED_TESTS}"
            TEST_LIST ${target}_FILTERED_TESTS
            DISCOVERY_MODE PRE_TEST
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            PROPERTIES
                ${label_property}
                ENVIRONMENT "OCULENT_HEADLESS=1"
                RUN_SERIAL ${serial}
                COST ${ARG_COST}
                TIMEOUT 600)
    endif()
    # Discovery writes the properties out as one flat list, which splits a longer ENVIRONMENT
    # into stray properties; a test include file read after discovery sets the whole lists.
    if(ARG_ENVIRONMENT OR ARG_FILTERED_ENVIRONMENT_MODIFICATION)
        set(environment OCULENT_HEADLESS=1 ${ARG_ENVIRONMENT})
        set(content "")
        foreach(list ${target}_TESTS ${target}_FILTERED_TESTS)
            string(APPEND content "if(DEFINED ${list})\n  set_tests_properties(\${${list}} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
        endforeach()
        if(ARG_FILTERED_ENVIRONMENT_MODIFICATION)
            string(APPEND content "if(DEFINED ${target}_FILTERED_TESTS)\n  set_tests_properties(\${${target}_FILTERED_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION \"${ARG_FILTERED_ENVIRONMENT_MODIFICATION}\")\nendif()\n")
        endif()
        set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
        file(GENERATE OUTPUT ${environment_file} CONTENT "${content}")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
    endif()
endfunction()

# oculent_path_definitions(SOURCES <files...> DEFINITIONS <NAME="path"...>)
# Definitions that hold paths of the checkout or its build, given only to the sources that use
# them: the paths differ in every clone, and a definition of the whole executable would keep all
# its objects out of the compiler cache.
function(oculent_path_definitions)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
endfunction()

# True when the test folder is selected by OCULENT_TEST_FOLDERS.
function(oculent_test_folder_selected folder result)
    if(OCULENT_TEST_FOLDERS STREQUAL "all" OR folder IN_LIST OCULENT_TEST_FOLDERS)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# oculent_add_program_library_check(<name> <label> <pattern>)
# A test that fails when the program's ldd list matches the grep -E pattern (release pass, where
# the program is built).
function(oculent_add_program_library_check name label pattern)
    if(TARGET oculent AND OCULENT_TEST_FOLDERS STREQUAL "all")
        add_test(NAME ${name}
            COMMAND sh -c "libraries=$(ldd \"$1\") || exit 2; if echo \"$libraries\" | grep -E \"$2\"; then exit 1; fi"
                sh $<TARGET_FILE:oculent> "${pattern}")
        set_tests_properties(${name} PROPERTIES LABELS ${label})
    endif()
endfunction()
