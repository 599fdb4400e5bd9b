# Builds a deployment with distinctive values and shows that none of its scrambled
# values appears in plain text in the generated source or in the compiled object, and
# that the deployment the app was built with leaks none into the built library.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(deployment "${WORK_DIR}/distinctive.env")
set(secret_values
    "0xC0FFEE00000000000000000000000000DEC0DE01"
    "0xC0FFEE00000000000000000000000000DEC0DE02"
    "0xC0FFEE00000000000000000000000000DEC0DE03"
    "pg.distinct"
    "zz_logdb"
    "distinctive-firebase-key")
file(READ "${SOURCE_DIR}/deploy/example.env" example)
string(REGEX REPLACE "norvaneWalletFactory=[^\n]*" "norvaneWalletFactory=0xC0FFEE00000000000000000000000000DEC0DE01" example "${example}")
string(REGEX REPLACE "norvanePoint=[^\n]*" "norvanePoint=0xC0FFEE00000000000000000000000000DEC0DE02" example "${example}")
string(REGEX REPLACE "norvaneDataIntegrityRegistry=[^\n]*" "norvaneDataIntegrityRegistry=0xC0FFEE00000000000000000000000000DEC0DE03" example "${example}")
string(REGEX REPLACE "postgresHost=[^\n]*" "postgresHost=pg.distinct" example "${example}")
string(REGEX REPLACE "postgresDb=[^\n]*" "postgresDb=zz_logdb" example "${example}")
string(REGEX REPLACE "firebaseApiKey=[^\n]*" "firebaseApiKey=distinctive-firebase-key" example "${example}")
file(WRITE "${deployment}" "${example}")

set(generated "${WORK_DIR}/deployment_values.cpp")
execute_process(COMMAND ${CMAKE_COMMAND} -DDEPLOYMENT=${deployment} -DOUTPUT=${generated}
                        -P ${SOURCE_DIR}/cmake/GenerateEnv.cmake
                RESULT_VARIABLE generated_ok)
if(NOT generated_ok EQUAL 0)
    message(FATAL_ERROR "generating the record failed")
endif()
execute_process(COMMAND ${CXX} -std=c++20 -c ${generated} -I${SOURCE_DIR}/src/app
                        -o ${WORK_DIR}/deployment_values.o
                RESULT_VARIABLE compiled_ok ERROR_VARIABLE compile_errors)
if(NOT compiled_ok EQUAL 0)
    message(FATAL_ERROR "compiling the record failed: ${compile_errors}")
endif()

# file(STRINGS) reads the printable runs of text and binary files alike.
function(assert_absent file value)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${value}")
    file(STRINGS "${file}" hits REGEX "${pattern}")
    if(hits)
        message(FATAL_ERROR "'${value}' appears in plain text in ${file}")
    endif()
endfunction()

# The check itself can see text: a value of the plain kind is in the object.
file(STRINGS "${WORK_DIR}/deployment_values.o" plain REGEX "example-project\\.firebaseapp")
if(NOT plain)
    message(FATAL_ERROR "the plain-text check found nothing it should find")
endif()

foreach(value IN LISTS secret_values)
    assert_absent("${generated}" "${value}")
    assert_absent("${WORK_DIR}/deployment_values.o" "${value}")
endforeach()

# The values the library was built with.
file(STRINGS "${DEPLOYMENT}" lines)
foreach(line IN LISTS lines)
    if(line MATCHES "^(norvaneWalletFactory|norvanePoint|norvaneDataIntegrityRegistry|postgresHost|postgresDb|firebaseApiKey)=(.+)$")
        set(value "${CMAKE_MATCH_2}")
        string(LENGTH "${value}" length)
        # Very short values (such as an IP address) can occur by chance in a big binary.
        if(length GREATER 11)
            assert_absent("${APP_LIBRARY}" "${value}")
        endif()
    endif()
endforeach()
message(STATUS "no scrambled value appears in plain text")
