# Helpers shared by the folders' CMakeLists.

find_package(GTest REQUIRED)
include(GoogleTest)

# lettrium_test(<name> LABELS <label>... SOURCES <file>... LIBS <target>...)
# One GoogleTest binary; each test case becomes a CTest test carrying the labels.
function(lettrium_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      LETTRIUM_SHARED_DIR="${LETTRIUM_SHARED_DIR}"
      LETTRIUM_BINARY_DIR="${CMAKE_BINARY_DIR}"
      LETTRIUM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT})
  # The labels are set after discovery: passed through PROPERTIES, a list of labels would be
  # split into property names.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
