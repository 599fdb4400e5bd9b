# Precompiled headers for the heavy platform headers (Qt, QCoro, Boost, the standard
# library). Only the platform's headers go into them: one of our own would rebuild
# everything whenever it changed.
#
# The libraries compile their own. Most tests are a single source file, which a header of
# its own would not pay for, so the tests share two, each made once: one for the tests that
# link the app, one for those of the IC and EVM libraries. Every definition a shared header
# is made with must be the same where it is used, so each is made for executables (-fPIE)
# with only its libraries' public settings and the strict definitions: QtTest's per-folder
# definitions (QT_TESTCASE_BUILDDIR) would not match, and QtTest's headers stay out.
#
# Optimised builds go without: GCC 12 loses the system-header mark of headers read from a
# precompiled header, and at -O3 its false stringop warnings inside libstdc++ and Boost
# then fail the build. They are built for packages, not while developing.
set(NORVANE_PCH_DIR "${CMAKE_CURRENT_LIST_DIR}/precompiled")
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(NORVANE_PRECOMPILE_DEFAULT ON)
else()
    set(NORVANE_PRECOMPILE_DEFAULT OFF)
endif()
option(NORVANE_PRECOMPILE_HEADERS "Precompile the platform's headers" ${NORVANE_PRECOMPILE_DEFAULT})

function(norvane_precompile target header)
    if(NOT NORVANE_PRECOMPILE_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE "${NORVANE_PCH_DIR}/${header}")
endfunction()

# A shared header `name`, made from `header` with the settings of `libraries`.
function(norvane_add_shared_pch name header)
    add_library(${name} OBJECT "${NORVANE_PCH_DIR}/shared_pch.cpp")
    target_link_libraries(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF AUTOMOC OFF)
    target_compile_options(${name} PRIVATE -fPIE)
    norvane_strict(${name})
    norvane_precompile(${name} ${header})
endfunction()

function(norvane_add_tests_pch)
    if(NOT NORVANE_PRECOMPILE_HEADERS)
        return()
    endif()
    norvane_add_shared_pch(norvane_app_tests_pch tests.h app)
    norvane_add_shared_pch(norvane_core_tests_pch core.h
        Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network Boost::headers)
endfunction()

# A test takes the shared header of the libraries it links; others compile without one.
function(norvane_use_tests_pch target libraries)
    if(NOT TARGET norvane_app_tests_pch)
        return()
    endif()
    if("app" IN_LIST libraries OR "norvane_test_support" IN_LIST libraries)
        target_precompile_headers(${target} REUSE_FROM norvane_app_tests_pch)
    elseif("norvane_ic" IN_LIST libraries OR "norvane_evm" IN_LIST libraries)
        target_precompile_headers(${target} REUSE_FROM norvane_core_tests_pch)
    endif()
endfunction()
