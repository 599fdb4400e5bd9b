# Compiles every Windows-only source syntax-only with the mingw-w64 g++, against the
# Linux Qt headers, with the definitions and include paths of the target it belongs to.
# cmake -DCOMPILER=<mingw g++> -DFLAGS_FILE=<generated flags> -DSOURCES=<a;b>
#       -DPROJECT_DIRS=<source dir>|<build dir> -P windows_sources_check.cmake

include("${FLAGS_FILE}")
if(NOT EXISTS "${COMPILER}")
    message(FATAL_ERROR "the mingw-w64 compiler ${COMPILER} is missing (scripts/packages.txt lists it)")
endif()
if(NOT SOURCES)
    message(FATAL_ERROR "no Windows-only sources found")
endif()

set(arguments -std=c++20 -fsyntax-only)
foreach(option IN LISTS compile_options)
    # Position-independent code is a matter of the Linux build.
    if(NOT option STREQUAL "-fPIC")
        list(APPEND arguments "${option}")
    endif()
endforeach()
list(REMOVE_DUPLICATES definitions)
foreach(definition IN LISTS definitions)
    if(NOT definition STREQUAL "")
        list(APPEND arguments "-D${definition}")
    endif()
endforeach()
list(REMOVE_DUPLICATES includes)
foreach(directory IN LISTS includes)
    if(directory MATCHES "^/usr/include(/x86_64-linux-gnu)?/?$" OR directory MATCHES "/mkspecs/")
        # The Linux system headers and Qt's Linux platform header have no place here:
        # the compiler brings the Windows ones.
        continue()
    elseif(directory MATCHES "^(${PROJECT_DIRS})")
        list(APPEND arguments "-I${directory}")
    else()
        # Outside headers as in the real build: their own warnings are not ours.
        list(APPEND arguments "-isystem" "${directory}")
    endif()
endforeach()

execute_process(COMMAND "${COMPILER}" ${arguments} ${SOURCES}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Windows-only sources do not compile:\n${output}")
endif()
list(LENGTH SOURCES count)
message(STATUS "${count} Windows-only sources compile")
