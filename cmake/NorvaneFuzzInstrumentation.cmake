# Instrumentation of our own libraries in fuzz builds.
#
# libFuzzer only steers by the edges it sees, and AddressSanitizer only guards code it
# compiled, so every library of ours that a fuzz target links is compiled like the target.
# (clang 14 cannot assemble coroutines built with -fsanitize=function.)
set(NORVANE_FUZZ_INSTRUMENTATION
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function)
# Off only to measure what the instrumentation gains: the targets alone are instrumented.
option(NORVANE_FUZZ_INSTRUMENT_LIBRARIES "Instrument our libraries in fuzz builds" ON)

# The library targets of this project that <target> links, directly or through others.
function(_norvane_own_libraries target out)
    set(found "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(links ${current} LINK_LIBRARIES)
        if(NOT links)
            continue()
        endif()
        foreach(link ${links})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(NOT TARGET ${link})
                continue()
            endif()
            get_target_property(aliased ${link} ALIASED_TARGET)
            if(aliased)
                set(link ${aliased})
            endif()
            if(link IN_LIST found)
                continue()
            endif()
            get_target_property(imported ${link} IMPORTED)
            get_target_property(type ${link} TYPE)
            get_target_property(dir ${link} SOURCE_DIR)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE ours)
            if(imported OR NOT ours OR NOT type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
                continue()
            endif()
            list(APPEND found ${link})
            list(APPEND pending ${link})
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# norvane_instrument_linked_libraries(<target>): compiles every library of ours that <target>
# links with the fuzz instrumentation. Anything else linking such a library (the program, the
# command-line tools) links the sanitizer runtime with it.
function(norvane_instrument_linked_libraries target)
    if(NOT NORVANE_FUZZ_INSTRUMENT_LIBRARIES)
        return()
    endif()
    _norvane_own_libraries(${target} libraries)
    get_property(done GLOBAL PROPERTY NORVANE_FUZZ_INSTRUMENTED)
    foreach(library ${libraries})
        if(library IN_LIST done)
            continue()
        endif()
        target_compile_options(${library} PRIVATE ${NORVANE_FUZZ_INSTRUMENTATION})
        target_link_options(${library} PUBLIC ${NORVANE_FUZZ_INSTRUMENTATION})
        set_property(GLOBAL APPEND PROPERTY NORVANE_FUZZ_INSTRUMENTED ${library})
    endforeach()
endfunction()
