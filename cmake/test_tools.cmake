# SPDX-License-Identifier: MIT
# The tools the tests and the headless runner need. None is needed to build the program: what
# needs a missing one is left out, with one message naming its Debian package.
# TRIANGLE_REQUIRE_TEST_TOOLS turns that message into an error, so that a full run never skips.

option(TRIANGLE_REQUIRE_TEST_TOOLS "Stop at configure when a test tool is missing" OFF)

# Says that WHAT was not found, so LEFT_OUT is not built; or stops, when every tool is required.
function(test_tool_missing what package left_out)
  if(TRIANGLE_REQUIRE_TEST_TOOLS)
    message(FATAL_ERROR "${what} was not found: install Debian's ${package}.")
  endif()
  message(STATUS "${what} was not found; left out: ${left_out}. Install Debian's ${package} for them.")
endfunction()

# Finds the program NAME into VAR, or says what is left out without it.
function(find_test_program var name package left_out)
  find_program(${var} NAMES ${name} ${ARGN})
  if(NOT ${var})
    test_tool_missing("${name}" "${package}" "${left_out}")
  endif()
endfunction()

# Sets VAR to the path of TARGET's file relative to the build tree's top, for the harness's
# built_file to find wherever the tree has moved; CMake before 3.24 gives the whole path.
function(build_tree_file var target)
  if(CMAKE_VERSION VERSION_LESS 3.24)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  else()
    set(${var} "$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${CMAKE_BINARY_DIR}>" PARENT_SCOPE)
  endif()
endfunction()

# Sets VAR to whether Debian's own Python imports MODULE, or says what is left out without it.
function(find_python_module var module package left_out)
  execute_process(COMMAND /usr/bin/python3 -c "import ${module}" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
  if(missing)
    set(${var} FALSE PARENT_SCOPE)
    test_tool_missing("${module}" "${package}" "${left_out}")
  else()
    set(${var} TRUE PARENT_SCOPE)
  endif()
endfunction()
