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

# oculent_add_library(<name> <sources...> [LIBS <libs...>]): one static library of a folder,
# included from the repository root.
function(oculent_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    oculent_warnings(${name})
endfunction()
