# karvo_add_test(NAME name LABELS l... SOURCES s... LIBS lib...)
# One GoogleTest executable registered with CTest under the given labels.
find_package(GTest REQUIRED)
include(GoogleTest)

function(karvo_add_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
