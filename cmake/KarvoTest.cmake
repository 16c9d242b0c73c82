# karvo_add_test(NAME name LABELS label SOURCES s... LIBS lib...
#                [OWN_MAIN] [AUTOMOC] [LIST_BEFORE_RUN] [ENVIRONMENT VAR=value] [TIMEOUT seconds])
# One GoogleTest executable registered with CTest under its label: every GoogleTest
# target goes through here.
#   OWN_MAIN         the sources bring main() (a Qt application around the tests), so
#                    gtest_main is not linked.
#   AUTOMOC          the sources declare Q_OBJECT classes.
#   LIST_BEFORE_RUN  the test list is read when the tests run, not at build time: for binaries
#                    that need a display or a session to start at all.
#   ENVIRONMENT      one variable set for every test of the executable.
#   TIMEOUT          each test's limit in seconds (default karvo_test_timeout): a test that
#                    hangs fails at its limit instead of holding up the run.
find_package(GTest REQUIRED)
include(GoogleTest)

# Long enough for a test under the sanitizers on a loaded machine; a test that needs more
# says so with TIMEOUT.
set(karvo_test_timeout 120)

function(karvo_add_test)
  cmake_parse_arguments(T "OWN_MAIN;AUTOMOC;LIST_BEFORE_RUN" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "karvo_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  # gtest_discover_tests (CMake 3.25) splits a list-valued property into separate arguments,
  # so more than one label or variable would be set wrongly without a word.
  list(LENGTH T_LABELS label_count)
  list(LENGTH T_ENVIRONMENT environment_count)
  if(NOT label_count EQUAL 1 OR environment_count GREATER 1)
    message(FATAL_ERROR "karvo_add_test(${T_NAME}): give exactly one label and at most one variable")
  endif()

  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  if(T_AUTOMOC)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
  endif()

  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${karvo_test_timeout})
  endif()
  set(properties LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT})
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${T_ENVIRONMENT})
  endif()
  set(discovery)
  if(T_LIST_BEFORE_RUN)
    set(discovery DISCOVERY_MODE PRE_TEST)
  endif()
  gtest_discover_tests(${T_NAME} PROPERTIES ${properties} ${discovery} DISCOVERY_TIMEOUT 60)
endfunction()
