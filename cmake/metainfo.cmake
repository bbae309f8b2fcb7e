# SPDX-License-Identifier: MIT
# Writes the AppStream metainfo from its template, with a <release> for each release in
# debian/changelog, newest first as there.
# Run as: cmake -DINPUT=debian/changelog -DTEMPLATE=x.metainfo.xml.in -DOUTPUT=x.metainfo.xml -DID=id
#               -DSUMMARY=text -DSCREENSHOT_URL=url -DHOMEPAGE_URL=url -DWINDOW_TITLE=title
#               -DWINDOW_WIDTH=width -DWINDOW_HEIGHT=height -P
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

function(xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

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
macro(release version date)
  end_item()
  string(APPEND releases "${close_release}    <release version=\"${version}\" date=\"${date}\">\n"
                         "      <description>\n        <ul>\n")
  set(close_release "        </ul>\n      </description>\n    </release>\n")
endmacro()
macro(first_line line)
  end_item()
  set(item "${line}")
endmacro()
macro(more line)
  string(APPEND item " ${line}")
endmacro()
read_changelog(${INPUT} release first_line more)
end_item()
string(APPEND releases "${close_release}")
string(REGEX REPLACE "\n$" "" RELEASES "${releases}")
xml_escape("${SUMMARY}" SUMMARY)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
