# The private JACK server that carries the MIDI traffic of the integration tests (this machine
# has no sound hardware; JACK's dummy backend stands in). One server per build tree, named
# after the tree so that trees never share or stop each other's server, started once by the
# CTest fixture `kelvo_jack` and stopped by the pid that its start wrote.
#
# kelvo_add_jack_test(NAME SOURCES ... LIBS ... [TIMEOUT s])
#   Like kelvo_add_test, for a GoogleTest program that talks to that server: every test case
#   requires the fixture, holds the `kelvo_jack` resource lock (JACK MIDI loses messages when
#   clients of several tests crowd it), is labelled `integration`, and runs with
#   JACK_DEFAULT_SERVER naming the server and JACK_NO_START_SERVER=1.

string(MD5 _kelvo_jack_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_kelvo_jack_hash}" 0 12 _kelvo_jack_hash)
set(KELVO_JACK_SERVER "kelvo-${_kelvo_jack_hash}")
set(KELVO_JACK_PID_FILE "${CMAKE_BINARY_DIR}/kelvo-jack.pid")
set(KELVO_JACK_LOG_FILE "${CMAKE_BINARY_DIR}/kelvo-jack.log")
set(KELVO_JACK_SCRIPT "${PROJECT_SOURCE_DIR}/scripts/jack-server")
# 64 frames at 48 kHz (1.3 ms) as on a studio machine. Under a sanitizer the clients' process
# callbacks overrun so short a cycle, and JACK then drops or repeats their MIDI: those trees
# run 1024-frame cycles (21 ms) instead.
if(KELVO_SANITIZE STREQUAL "")
    set(KELVO_JACK_PERIOD 64)
else()
    set(KELVO_JACK_PERIOD 1024)
endif()

add_test(NAME kelvo_jack_start
         COMMAND ${KELVO_JACK_SCRIPT} start ${KELVO_JACK_SERVER}
                 --pid-file ${KELVO_JACK_PID_FILE} --log ${KELVO_JACK_LOG_FILE}
                 --period ${KELVO_JACK_PERIOD})
set_tests_properties(kelvo_jack_start PROPERTIES
    FIXTURES_SETUP kelvo_jack RESOURCE_LOCK kelvo_jack LABELS integration TIMEOUT 30)
add_test(NAME kelvo_jack_stop
         COMMAND ${KELVO_JACK_SCRIPT} stop --pid-file ${KELVO_JACK_PID_FILE})
set_tests_properties(kelvo_jack_stop PROPERTIES
    FIXTURES_CLEANUP kelvo_jack RESOURCE_LOCK kelvo_jack LABELS integration TIMEOUT 30)

function(kelvo_add_jack_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # gtest_discover_tests flattens PROPERTIES into one list, so a property whose value is a
    # list would be split apart: each variable goes in through a property of its own, with
    # one value each.
    kelvo_add_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} TIMEOUT ${T_TIMEOUT}
        LABELS integration LOCKS kelvo_jack
        PROPERTIES FIXTURES_REQUIRED kelvo_jack
                   ENVIRONMENT "JACK_DEFAULT_SERVER=${KELVO_JACK_SERVER}"
                   ENVIRONMENT_MODIFICATION "JACK_NO_START_SERVER=set:1")
endfunction()
