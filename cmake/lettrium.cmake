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
      TEST_LIST ${name}_TESTS
      PROPERTIES TIMEOUT ${T_TIMEOUT})
  # The labels are set by a file that ctest reads after the discovery: a list value given through
  # PROPERTIES above loses its separators, which keeps only the first label.
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_file}"
      "foreach(t IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

# lettrium_help_file(<target> <sources> <output>): <output> is compiled by helpc from <sources>
# (one file or a list, taken in the order given) whenever one of them changes; <target> builds
# it with `all`. Defined here so that any folder may call it before tools/ is read.
function(lettrium_help_file target sources output)
  add_custom_command(OUTPUT ${output}
      COMMAND helpc ${sources} ${output}
      DEPENDS helpc ${sources}
      COMMENT "Compiling the help file ${output}"
      VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
