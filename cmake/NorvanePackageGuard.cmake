# Run by CPack before it packages: a package that would talk to the local network is made
# only with NORVANE_ALLOW_LOCAL_NETWORK (at configure time, or `cpack -D
# NORVANE_ALLOW_LOCAL_NETWORK=ON`).
list(APPEND CMAKE_MODULE_PATH "${CPACK_NORVANE_SOURCE_DIR}/cmake")
include(ReleaseDeploymentGuard)
if(NOT CPACK_NORVANE_ALLOW_LOCAL_NETWORK AND NOT NORVANE_ALLOW_LOCAL_NETWORK)
    norvane_check_release_deployment("${CPACK_NORVANE_DEPLOYMENT}" "${CPACK_NORVANE_SOURCE_DIR}"
        problem)
    if(problem)
        message(FATAL_ERROR " ${problem}")
    endif()
endif()
