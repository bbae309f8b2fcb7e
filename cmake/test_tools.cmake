# SPDX-License-Identifier: MIT
# The tools the tests and the headless runner need. None is needed to build the program: what
# needs a missing one is left out, with one message naming its Debian package, from the table of
# packages that the scripts install from too (scripts/packages.txt). TRIANGLE_REQUIRE_TEST_TOOLS
# turns that message into an error, so that a full run never skips.

option(TRIANGLE_REQUIRE_TEST_TOOLS "Stop at configure when a test tool is missing" OFF)

set(package_table ${PROJECT_SOURCE_DIR}/scripts/packages.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${package_table})
file(STRINGS ${package_table} package_table_rows REGEX "^[a-z_]+ +[^ ]")

# Sets VAR to the packages, each once, that hold the tools named as the table names them (a
# command, cmake:NAME, pkg:NAME or python:NAME), or, after GROUP, all of that group's.
function(packages_holding var)
  set(packages "")
  set(whole_group FALSE)
  foreach(tool IN LISTS ARGN)
    if(tool STREQUAL "GROUP")
      set(whole_group TRUE)
      continue()
    endif()
    foreach(row IN LISTS package_table_rows)
      string(REGEX REPLACE " +" ";" row "${row}")
      list(POP_FRONT row group package)
      if((whole_group AND group STREQUAL tool) OR (NOT whole_group AND tool IN_LIST row))
        list(APPEND packages ${package})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  if(NOT packages)
    message(FATAL_ERROR "scripts/packages.txt names no package that holds ${ARGN}")
  endif()
  set(${var} ${packages} PARENT_SCOPE)
endfunction()

# Sets VAR to the packages that this system's apt knows, and UNKNOWN to the others; all known where
# there is no apt to ask.
function(packages_apt_knows var unknown)
  find_program(APT_CACHE_EXECUTABLE apt-cache)
  set(known ${ARGN})
  set(missing "")
  if(APT_CACHE_EXECUTABLE)
    execute_process(COMMAND ${APT_CACHE_EXECUTABLE} policy ${ARGN} OUTPUT_VARIABLE policy ERROR_QUIET)
    set(known "")
    foreach(package IN LISTS ARGN)
      string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${package}")
      if(policy MATCHES "(^|\n)${pattern}(:[a-z0-9]+)?:\n[^\n]*\n  Candidate: [^(]")
        list(APPEND known ${package})
      else()
        list(APPEND missing ${package})
      endif()
    endforeach()
  endif()
  set(${var} ${known} PARENT_SCOPE)
  set(${unknown} ${missing} PARENT_SCOPE)
endfunction()

# Says that WHAT was not found, so LEFT_OUT is not built, naming the packages that hold the TOOLs
# (as packages_holding takes them) which this system has; or stops, when every tool is required,
# unless OPTIONAL (what some systems cannot have, as a compositor only a later release has).
function(test_tool_missing what left_out)
  cmake_parse_arguments(PARSE_ARGV 2 missing "OPTIONAL" "" "")
  packages_holding(packages ${missing_UNPARSED_ARGUMENTS})
  packages_apt_knows(known unknown ${packages})
  list(JOIN known ", " install)
  string(REGEX REPLACE ", ([^,]*)$" " and \\1" install "${install}")
  list(JOIN unknown ", " lacking)
  # Where the system lacks some of them, installing the others would not do.
  if(unknown)
    set(advice "This system has no ${lacking}: scripts/test runs what needs them in a Debian 13 chroot.")
  else()
    set(advice "Install Debian's ${install} for them.")
  endif()
  if(TRIANGLE_REQUIRE_TEST_TOOLS AND NOT missing_OPTIONAL)
    if(NOT unknown)
      set(advice "install Debian's ${install}.")
    endif()
    message(FATAL_ERROR "${what} was not found: ${advice}")
  endif()
  message(STATUS "${what} was not found; left out: ${left_out}. ${advice}")
endfunction()

# Finds the program NAME (or one of the other NAMES given) into VAR, or says what is left out
# without it.
function(find_test_program var name left_out)
  find_program(${var} NAMES ${name} ${ARGN})
  if(NOT ${var})
    test_tool_missing("${name}" "${left_out}" ${name})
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
function(find_python_module var module left_out)
  execute_process(COMMAND /usr/bin/python3 -c "import ${module}" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
  if(missing)
    set(${var} FALSE PARENT_SCOPE)
    test_tool_missing("${module}" "${left_out}" python:${module})
  else()
    set(${var} TRUE PARENT_SCOPE)
  endif()
endfunction()
