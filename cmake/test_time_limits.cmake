# Every ctest test has a time limit, so that no test can keep a run waiting for ever: a test
# over its limit is stopped and fails. A directory that makes tests calls
# splyx_limit_test_times() before them; once the directory is read, each of its tests that has
# no TIMEOUT of its own gets the default one. splyx_check_test_time_limits(), at the end of the
# top directory, fails the configure for a directory that makes tests and never called it.
# The tests that GoogleTest's discovery makes when they run take their limit from
# gtest_discover_tests(... PROPERTIES TIMEOUT ...).
set(SPLYX_TEST_TIMEOUT 120 CACHE STRING
    "Seconds that a test may take, unless it has a limit of its own")
set(SPLYX_LONG_TEST_TIMEOUT 600 CACHE STRING "Seconds that one of the long test scripts may take")

function(splyx_limit_test_times)
  cmake_language(DEFER CALL splyx_give_tests_the_default_time_limit)
  set_property(GLOBAL APPEND PROPERTY splyx_time_limited_directories
                                      ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(splyx_give_tests_the_default_time_limit)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${SPLYX_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

function(splyx_check_test_time_limits)
  get_property(limited GLOBAL PROPERTY splyx_time_limited_directories)
  set(directories ${CMAKE_CURRENT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_directory_property(tests DIRECTORY ${directory} TESTS)
    if(tests AND NOT directory IN_LIST limited)
      message(FATAL_ERROR "${directory} makes tests but does not call splyx_limit_test_times(): "
                          "its tests would have no time limit")
    endif()
    get_directory_property(below DIRECTORY ${directory} SUBDIRECTORIES)
    list(APPEND directories ${below})
  endwhile()
endfunction()

# Included by the top directory: the check runs once every directory is read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL splyx_check_test_time_limits)
