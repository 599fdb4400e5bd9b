cmake_minimum_required(VERSION 3.25)
# Turns a deployment file (key=value lines) into the configuration record's values.
# Run in script mode:
#   cmake -DDEPLOYMENT=<file.env> -DOUTPUT=<generated.cpp> -P GenerateEnv.cmake
# Values of the scrambled kind are emitted only as two lists of 32-bit integers
# whose element-wise XOR gives the UTF-8 bytes of the value.

set(text_keys deepLinkScheme deepLinkHost nodeCanisterId rpcCanisterId storageCanisterId
    gatewayUrl nodeCanisterUrl speedTestServersUrl chainRpcUrl icApiHost icApiScheme
    icRootKey twitterApiBaseUrl firebaseAppId firebaseMessagingSenderId firebaseProjectId
    firebaseAuthDomain firebaseStorageBucket firebaseMeasurementId)
set(integer_keys chainId postgresPort)
set(scrambled_keys norvaneWalletFactory norvanePoint norvaneDataIntegrityRegistry
    postgresHost postgresDb firebaseApiKey)
# Secrets never come from a deployment file.
set(secret_keys twitterConsumerSecret twitterConsumerKey fundingPk postgresUser postgresPassword)
set(optional_keys icRootKey)
# Read by the packaging alone (NorvanePackaging.cmake, scripts/package); not in the record.
set(packaging_keys aptRepositoryUrl)

if(NOT DEPLOYMENT OR NOT OUTPUT)
    message(FATAL_ERROR "GenerateEnv.cmake needs -DDEPLOYMENT=<file> -DOUTPUT=<file>")
endif()
file(STRINGS "${DEPLOYMENT}" lines ENCODING UTF-8)

foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_]+)=(.*)$")
        message(FATAL_ERROR "${DEPLOYMENT}: not a key=value line: ${line}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(key IN_LIST secret_keys)
        message(FATAL_ERROR "${DEPLOYMENT}: '${key}' is a secret setting and must not be in a deployment file")
    endif()
    if(key IN_LIST packaging_keys)
        continue()
    endif()
    if(NOT key IN_LIST text_keys AND NOT key IN_LIST integer_keys AND NOT key IN_LIST scrambled_keys)
        message(FATAL_ERROR "${DEPLOYMENT}: unknown key '${key}'")
    endif()
    set(value_${key} "${value}")
    set(has_${key} TRUE)
endforeach()

foreach(key IN LISTS text_keys integer_keys scrambled_keys)
    if(NOT has_${key} AND NOT key IN_LIST optional_keys)
        message(FATAL_ERROR "${DEPLOYMENT}: missing key '${key}'")
    endif()
endforeach()

# Escapes a text for a C++ u8 string literal, byte by byte, so no value can end
# the literal early.
function(cxx_literal value out)
    string(HEX "${value}" hex)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

function(random_u32 out)
    string(RANDOM LENGTH 8 ALPHABET "0123456789abcdef" hex)
    math(EXPR number "0x${hex}" OUTPUT_FORMAT DECIMAL)
    set(${out} ${number} PARENT_SCOPE)
endfunction()

set(body "")
foreach(key IN LISTS text_keys)
    cxx_literal("${value_${key}}" literal)
    string(APPEND body "const char* const ${key} = ${literal};\n")
endforeach()
foreach(key IN LISTS integer_keys)
    if(NOT value_${key} MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${DEPLOYMENT}: '${key}' must be a non-negative integer")
    endif()
    string(APPEND body "const long long ${key} = ${value_${key}}LL;\n")
endforeach()
foreach(key IN LISTS scrambled_keys)
    string(HEX "${value_${key}}" hex)
    string(LENGTH "${hex}" hex_length)
    set(mask "")
    set(masked "")
    set(position 0)
    while(position LESS hex_length)
        string(SUBSTRING "${hex}" ${position} 2 byte)
        math(EXPR code "0x${byte}")
        random_u32(pad)
        math(EXPR mixed "${code} ^ ${pad}")
        list(APPEND mask "${pad}u")
        list(APPEND masked "${mixed}u")
        math(EXPR position "${position} + 2")
    endwhile()
    list(JOIN mask ", " mask_text)
    list(JOIN masked ", " masked_text)
    string(APPEND body "const ScrambledText ${key}{{${masked_text}}, {${mask_text}}};\n")
endforeach()

set(content "// Generated from a deployment file; do not edit.\n#include \"core/env/deployment_values.h\"\n\nnamespace norvane::deployment {\n\n${body}\n} // namespace norvane::deployment\n")
file(WRITE "${OUTPUT}" "${content}")
