# SPDX-License-Identifier: MIT
# Writes CHANGELOG.md in Debian's changelog format, the one a package's changelog.gz is read in.
# Run as: cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name -DMAINTAINER="Name <mail>"
#               -DDATE=/usr/bin/date -P
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

set(text "")
set(trailer "")
macro(release version date)
  # The RFC 5322 date Debian wants, at midnight UTC of the release's day.
  execute_process(COMMAND ${DATE} -u -R -d "${date}" OUTPUT_VARIABLE rfc5322_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
  set(trailer "\n -- ${MAINTAINER}  ${rfc5322_date}\n\n")
endmacro()
macro(item line)
  string(APPEND text "  * ${line}\n")
endmacro()
macro(more line)
  string(APPEND text "    ${line}\n")
endmacro()
read_changelog(${INPUT} release item more)
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${OUTPUT} "${text}${trailer}")
