# oculent_find_itk(<components...>): find_package(ITK) with the modules a folder uses. Every
# folder that uses ITK finds it through here, so a clang build compiles ITK's headers everywhere.
#
# Debian's ITK names only the compiler it was built with (GNU) in itk_compiler_detection.h, which
# stops any other with "Unsupported compiler". Under clang, the feature macros GNU's preprocessor
# gives that header are written to a shim that is included before anything else. The shim rides
# on ITKCommon, which every ITK module links, so every target that links ITK, directly or through
# one of our libraries, compiles with it.
macro(oculent_find_itk)
    find_package(ITK REQUIRED COMPONENTS ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        _oculent_itk_compiler_shim()
    endif()
endmacro()

function(_oculent_itk_compiler_shim)
    set(shim ${PROJECT_BINARY_DIR}/itk_compiler_detection_gnu.h)
    get_property(written GLOBAL PROPERTY OCULENT_ITK_SHIM_WRITTEN)
    if(NOT written)
        find_file(OCULENT_ITK_COMPILER_DETECTION itk_compiler_detection.h PATHS ${ITK_INCLUDE_DIRS} NO_DEFAULT_PATH
                  REQUIRED)
        execute_process(COMMAND g++ -dM -E -x c++ -std=c++${CMAKE_CXX_STANDARD} ${OCULENT_ITK_COMPILER_DETECTION}
                        OUTPUT_VARIABLE defines COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "#define ITK_[^\n]*" defines "${defines}")
        list(JOIN defines "\n" defines)
        file(WRITE ${shim} "#pragma once\n#define ITK_COMPILER_DETECTION_H\n${defines}\n")
        set_property(GLOBAL PROPERTY OCULENT_ITK_SHIM_WRITTEN TRUE)
    endif()
    # ITK's imported targets belong to the folder that found them: each folder's ITKCommon gets it.
    get_target_property(options ITKCommon INTERFACE_COMPILE_OPTIONS)
    if(NOT "SHELL:-include ${shim}" IN_LIST options)
        set_property(TARGET ITKCommon APPEND PROPERTY INTERFACE_COMPILE_OPTIONS "SHELL:-include ${shim}")
    endif()
endfunction()
