# Release builds refuse the local network's deployment: the guard script on a table of
# deployment files, then real configures of the project.
# cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -DCXX=<compiler> [-DREAL_CONFIGURE_PASS=ON]
#       -P release_deployment_guard_test.cmake

set(guard "${SOURCE_DIR}/cmake/ReleaseDeploymentGuard.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${SOURCE_DIR}/deploy/example.env" example)
set(failures "")

# Runs the guard on <deployment>; <expected> is "" when it must pass, else a text the
# single refusal line must hold.
function(expect_guard case deployment expected)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DDEPLOYMENT=${deployment}"
                            "-DSOURCE_DIR=${SOURCE_DIR}" -P "${guard}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expected STREQUAL "")
        if(NOT rc EQUAL 0)
            list(APPEND failures "${case}: refused: ${err}")
        endif()
    elseif(rc EQUAL 0)
        list(APPEND failures "${case}: passed, expected a refusal naming '${expected}'")
    elseif(NOT err MATCHES "\n *Release build refused: [^\n]*${expected}[^\n]*NORVANE_ALLOW_LOCAL_NETWORK=ON[^\n]*\n")
        list(APPEND failures "${case}: not one line naming '${expected}': ${err}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Writes example.env with <key> set to <value> and checks it.
function(expect_changed key value expected)
    string(REGEX REPLACE "\n${key}=[^\n]*" "\n${key}=${value}" changed "${example}")
    if(changed STREQUAL example)
        list(APPEND failures "${key}: not found in example.env")
        set(failures "${failures}" PARENT_SCOPE)
        return()
    endif()
    file(WRITE "${WORK_DIR}/${key}.env" "${changed}")
    expect_guard("${key}=${value}" "${WORK_DIR}/${key}.env" "${expected}")
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect_guard("example.env" "${SOURCE_DIR}/deploy/example.env" "")
expect_guard("devnet.env" "${SOURCE_DIR}/deploy/devnet.env" "devnet.env")
expect_guard("devnet.env, other spelling" "${SOURCE_DIR}/deploy/../deploy/devnet.env" "devnet.env")
expect_guard("no deployment file" "" "no deployment file")
expect_changed(icApiScheme http "icApiScheme")
expect_changed(icRootKey 308182301d06 "icRootKey")
foreach(key twitterApiBaseUrl chainRpcUrl nodeCanisterUrl speedTestServersUrl)
    expect_changed(${key} "http://127.0.0.1:4945" "${key} is not an https URL")
endforeach()
expect_changed(nodeCanisterUrl "aaaaa-aa.icp0.io" "nodeCanisterUrl is not an https URL")

# Which deployments make a build for the local network (whose peers' addresses settings
# may move): the local network's own file, or an IC API over plain http.
include("${guard}")
function(expect_local_network case deployment expected)
    norvane_is_local_network_deployment("${deployment}" "${SOURCE_DIR}" local)
    if(NOT local STREQUAL expected)
        list(APPEND failures "${case}: local network is ${local}, expected ${expected}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
expect_local_network("devnet.env" "${SOURCE_DIR}/deploy/../deploy/devnet.env" TRUE)
expect_local_network("example.env" "${SOURCE_DIR}/deploy/example.env" FALSE)
expect_local_network("icApiScheme=http" "${WORK_DIR}/icApiScheme.env" TRUE)
expect_local_network("icRootKey set, https" "${WORK_DIR}/icRootKey.env" FALSE)
expect_local_network("no deployment file" "" FALSE)

# The real configure: a Release build with the default (local network) deployment stops
# before anything else is looked for; the switch lets it through the guard.
function(configure case expect_refusal)
    file(REMOVE_RECURSE "${WORK_DIR}/configure")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/configure"
                            -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX}"
                            -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCHMARKS=OFF ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expect_refusal)
        if(rc EQUAL 0 OR NOT err MATCHES "\n *Release build refused: deploy/devnet.env[^\n]*\n")
            list(APPEND failures "${case}: expected the one-line refusal, got (${rc}): ${err}")
        endif()
    elseif(err MATCHES "Release build refused")
        list(APPEND failures "${case}: refused: ${err}")
    elseif(NOT rc EQUAL 0)
        list(APPEND failures "${case}: configure failed (${rc}): ${err}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

configure("Release, default deployment" TRUE)
if(REAL_CONFIGURE_PASS)
    configure("Release, default deployment, switch on" FALSE -DNORVANE_ALLOW_LOCAL_NETWORK=ON)
endif()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
