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

# One compiler per core, side by side (a pipeline of commands runs them at once; nothing
# is written to the pipe).
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
list(LENGTH SOURCES count)
if(cores LESS 1)
    set(cores 1)
elseif(cores GREATER count)
    set(cores ${count})
endif()
set(commands "")
foreach(group RANGE 1 ${cores})
    set(files "")
    set(index 0)
    foreach(source IN LISTS SOURCES)
        math(EXPR slot "${index} % ${cores} + 1")
        if(slot EQUAL group)
            list(APPEND files "${source}")
        endif()
        math(EXPR index "${index} + 1")
    endforeach()
    list(APPEND commands COMMAND "${COMPILER}" ${arguments} ${files})
endforeach()

execute_process(${commands} RESULTS_VARIABLE results OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
foreach(result IN LISTS results)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Windows-only sources do not compile:\n${output}")
    endif()
endforeach()
message(STATUS "${count} Windows-only sources compile")
