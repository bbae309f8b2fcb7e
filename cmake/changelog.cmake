# SPDX-License-Identifier: MIT
# Reads CHANGELOG.md, the one place the releases are written: each is a heading
# "## VERSION (YYYY-MM-DD)" followed by "- " items, whose continuation lines are indented by two
# spaces. Run as a script (cmake -DCHANGELOG=CHANGELOG.md -P changelog.cmake), it prints the
# latest release's date.

# Calls the macro RELEASE(VERSION DATE) at each release heading, ITEM(TEXT) at each item's first
# line and MORE(TEXT) at each of its continuation lines, in the file's order, newest release first.
# Fails on any other line, and on a file without a release.
macro(read_changelog file release item more)
  file(STRINGS ${file} _changelog_lines ENCODING UTF-8)
  set(_changelog_releases 0)
  foreach(_changelog_line IN LISTS _changelog_lines)
    if(_changelog_line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      math(EXPR _changelog_releases "${_changelog_releases} + 1")
      cmake_language(CALL ${release} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    elseif(_changelog_line MATCHES "^- (.*)$")
      cmake_language(CALL ${item} "${CMAKE_MATCH_1}")
    elseif(_changelog_line MATCHES "^  (.*)$")
      cmake_language(CALL ${more} "${CMAKE_MATCH_1}")
    elseif(NOT _changelog_line STREQUAL "" AND NOT _changelog_line MATCHES "^# ")
      message(FATAL_ERROR "${file}: cannot read the line '${_changelog_line}'")
    endif()
  endforeach()
  if(_changelog_releases EQUAL 0)
    message(FATAL_ERROR "${file} has no release")
  endif()
endmacro()

# Sets VERSION_VAR and DATE_VAR to the latest release's.
function(latest_release file version_var date_var)
  macro(_latest_release version date)
    if(NOT DEFINED latest_version)
      set(latest_version ${version})
      set(latest_date ${date})
    endif()
  endmacro()
  macro(_ignore)
  endmacro()
  read_changelog(${file} _latest_release _ignore _ignore)
  set(${version_var} ${latest_version} PARENT_SCOPE)
  set(${date_var} ${latest_date} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  latest_release(${CHANGELOG} version date)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${date})
endif()
