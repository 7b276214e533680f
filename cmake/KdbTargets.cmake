# kdb_add_library(NAME SOURCES ... [LIBS ...])
#   A static library of one folder; the folder's parent (src/) is on the include path, so
#   headers are included as "platform/os/KDBFile.h", "engine/base/KDBTypes.h" and so on.
function(kdb_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# kdb_add_test_library(NAME SOURCES ... [LIBS ...])
#   The test helpers of one folder, built once and linked by name into every test that uses
#   them (the shared helpers of tests/support come with them).
function(kdb_add_test_library name)
  if(NOT KDB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} test_support)
endfunction()

# kdb_add_test(NAME SOURCES ... [LIBS ...])
#   One GoogleTest executable, registered with CTest as a single test of the same name. Every
#   test links the shared helpers of tests/support.
function(kdb_add_test name)
  if(NOT KDB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C;LANG=;TZ=Europe/Prague")
endfunction()
