# oculent_warnings(<target>): the warning set of our own code.
function(oculent_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(OCULENT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC's flow analysis under the sanitizers reports false "maybe uninitialized" warnings
        # inside the standard library (std::function in <regex>, for one). Clang has no such
        # warning (the fuzz build).
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    if(OCULENT_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# oculent_precompiled_header_warnings(<target>): GCC 12 forgets that the standard headers are
# system headers once they come from a precompiled header, and its flow warnings then fire on
# their inlined code (std::string's operator+ "out of the bounds"). Those four are switched off
# for the files compiled with one; the same code compiled without it keeps them, and the
# sanitizer passes check the bounds at run time.
function(oculent_precompiled_header_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                               -Wno-restrict)
    endif()
endfunction()

# oculent_add_library(<name> <sources...> [LIBS <libs...>]): one static library of a folder,
# included from the repository root.
function(oculent_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    oculent_warnings(${name})
endfunction()
