# SPDX-License-Identifier: MIT
# Writes the AppStream metainfo from its template, with a <release> for each release in
# CHANGELOG.md, newest first as there.
# Run as: cmake -DINPUT=CHANGELOG.md -DTEMPLATE=x.metainfo.xml.in -DOUTPUT=x.metainfo.xml -DID=id
#               -DSUMMARY=text -DSCREENSHOT_URL=url -DHOMEPAGE_URL=url -P
#
# Each release in CHANGELOG.md is a heading "## VERSION (YYYY-MM-DD)" followed by "- " items, whose
# continuation lines are indented by two spaces.

function(xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS ${INPUT} lines ENCODING UTF-8)
set(releases "")
set(item "")
set(close_release "")
# An item is complete at the next item, release or the end.
macro(end_item)
  if(NOT item STREQUAL "")
    xml_escape("${item}" item)
    string(APPEND releases "          <li>${item}</li>\n")
    set(item "")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    end_item()
    string(APPEND releases "${close_release}    <release version=\"${CMAKE_MATCH_1}\" date=\"${CMAKE_MATCH_2}\">\n"
                           "      <description>\n        <ul>\n")
    set(close_release "        </ul>\n      </description>\n    </release>\n")
  elseif(line MATCHES "^- (.*)$")
    end_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "" AND NOT line MATCHES "^# ")
    message(FATAL_ERROR "${INPUT}: cannot read the line '${line}'")
  endif()
endforeach()
end_item()
if(releases STREQUAL "")
  message(FATAL_ERROR "${INPUT} has no release")
endif()
string(APPEND releases "${close_release}")
string(REGEX REPLACE "\n$" "" RELEASES "${releases}")
xml_escape("${SUMMARY}" SUMMARY)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
