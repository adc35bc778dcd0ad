# kelvo_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [LOCKS ...] [TIMEOUT s]
#                [PROPERTIES name value ...])
# One GoogleTest program; each test case becomes a CTest test. Every program runs with
# XDG_CONFIG_HOME pointed at a fresh temporary folder (tests/support/KelvoTestMain.cpp),
# so no test touches the user's own preferences.
function(kelvo_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kelvo_test_support)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(props TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    if(T_LOCKS)
        list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props} ${T_PROPERTIES})
endfunction()
