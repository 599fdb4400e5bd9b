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

# What the installation writes for this package (see NorvanePackaging.cmake): its version,
# also when given with `cpack -D CPACK_PACKAGE_VERSION=…`, and the archive keyring to ship.
set(ENV{NORVANE_PACKAGE_VERSION} "${CPACK_PACKAGE_VERSION}")
set(ENV{NORVANE_ARCHIVE_KEYRING} "${CPACK_NORVANE_ARCHIVE_KEYRING}")
