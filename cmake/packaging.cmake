# SPDX-License-Identifier: MIT
# What is installed beside the program, and the package made of the installed tree.

set(PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME triangle-rendering)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Draws an orange rectangle on dark teal in an OpenGL window")
set(CPACK_PACKAGE_CONTACT "triangle_rendering developers <developers@triangle-rendering.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A Debian package: the manual page, the desktop entry with its icon, the AppStream metainfo,
  # and the documents that Debian asks of every package. Its run-time dependencies come from the
  # binary.
  find_program(GZIP_EXECUTABLE gzip)
  if(NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "gzip was not found: it compresses the manual page and the changelog.")
  endif()
  find_program(DATE_EXECUTABLE date)
  if(NOT DATE_EXECUTABLE)
    message(FATAL_ERROR "date (coreutils) was not found: it writes the Debian changelog's dates.")
  endif()

  # The latest release in CHANGELOG.md: the project's version, and the date of the manual page.
  set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
  latest_release(${changelog} latest_version RELEASE_DATE)
  if(NOT latest_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md's latest release is ${latest_version}, not the project's version, "
                        "${PROJECT_VERSION}.")
  endif()

  set(package_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  set(package_mandir ${CMAKE_INSTALL_MANDIR}/man1)
  set(package_applicationsdir ${CMAKE_INSTALL_DATADIR}/applications)
  set(package_iconsdir ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(package_metainfodir ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Where each of the package's files goes, the program's too, for the install's folders.
  set(PACKAGE_INSTALL_DESTINATIONS ${CMAKE_INSTALL_BINDIR}
      ${package_docdir} ${package_mandir} ${package_applicationsdir} ${package_iconsdir} ${package_metainfodir})

  configure_file(${PACKAGING_SOURCE_DIR}/triangle_rendering.1.in ${PACKAGING_BINARY_DIR}/triangle_rendering.1 @ONLY)
  # -n leaves out the name and time stamp, so the same sources give the same bytes.
  add_custom_command(
    OUTPUT ${PACKAGING_BINARY_DIR}/triangle_rendering.1.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf triangle_rendering.1
    DEPENDS ${PACKAGING_BINARY_DIR}/triangle_rendering.1
    WORKING_DIRECTORY ${PACKAGING_BINARY_DIR}
    COMMENT "Compressing the manual page"
    VERBATIM)
  # Debian reads a package's changelog in its own format, so CHANGELOG.md is written in it.
  add_custom_command(
    OUTPUT ${PACKAGING_BINARY_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${changelog} -DOUTPUT=changelog
            -DPACKAGE=${CPACK_PACKAGE_NAME} -DMAINTAINER=${CPACK_PACKAGE_CONTACT} -DDATE=${DATE_EXECUTABLE}
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMAND ${GZIP_EXECUTABLE} -9nf changelog
    DEPENDS ${changelog} ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    WORKING_DIRECTORY ${PACKAGING_BINARY_DIR}
    COMMENT "Writing the Debian changelog"
    VERBATIM)
  # Software centres list the program from its metainfo, whose releases are CHANGELOG.md's.
  set(METAINFO_ID invalid.triangle_rendering.triangle_rendering)
  # Software centres show the screenshot from the web and link to the program's home page; a
  # publisher of the package sets where each is.
  set(TRIANGLE_SCREENSHOT_URL "https://triangle-rendering.invalid/screenshot.png" CACHE STRING
      "Where the metainfo's screenshot (docs/screenshot.png) is published")
  set(TRIANGLE_HOMEPAGE_URL "https://triangle-rendering.invalid/" CACHE STRING
      "The program's home page, which the metainfo links to")
  set(METAINFO_FILE ${PACKAGING_BINARY_DIR}/${METAINFO_ID}.metainfo.xml)
  add_custom_command(
    OUTPUT ${METAINFO_FILE}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${changelog} -DTEMPLATE=${PACKAGING_SOURCE_DIR}/triangle_rendering.metainfo.xml.in
            -DOUTPUT=${METAINFO_FILE} -DID=${METAINFO_ID} -DSUMMARY=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
            -DSCREENSHOT_URL=${TRIANGLE_SCREENSHOT_URL} -DHOMEPAGE_URL=${TRIANGLE_HOMEPAGE_URL}
            -P ${PROJECT_SOURCE_DIR}/cmake/metainfo.cmake
    DEPENDS ${changelog} ${PACKAGING_SOURCE_DIR}/triangle_rendering.metainfo.xml.in ${PROJECT_SOURCE_DIR}/cmake/metainfo.cmake
            ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    COMMENT "Writing the AppStream metainfo"
    VERBATIM)
  add_custom_target(packaging_documents ALL
    DEPENDS ${PACKAGING_BINARY_DIR}/triangle_rendering.1.gz ${PACKAGING_BINARY_DIR}/changelog.gz ${METAINFO_FILE})

  install(FILES ${PACKAGING_BINARY_DIR}/triangle_rendering.1.gz DESTINATION ${package_mandir})
  install(FILES ${PACKAGING_SOURCE_DIR}/triangle_rendering.desktop DESTINATION ${package_applicationsdir})
  install(FILES ${PACKAGING_SOURCE_DIR}/triangle_rendering.svg DESTINATION ${package_iconsdir})
  install(FILES ${METAINFO_FILE} DESTINATION ${package_metainfodir})
  install(FILES ${PACKAGING_SOURCE_DIR}/copyright ${PACKAGING_BINARY_DIR}/changelog.gz DESTINATION ${package_docdir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # glad's loader opens libGL.so.1 itself, so no DT_NEEDED entry names it for dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
  # Follows the summary line, as the extended description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small interactive OpenGL program. It opens one 640 x 480 window
titled \"OpenGL Triangle Rendering\" and draws in it, every frame, an orange
rectangle made of two triangles on a dark teal background. While P is held
the rectangle is drawn as a wireframe; Escape, or closing the window, ends
the program.

It needs an OpenGL 3.3 driver; without a GPU, Mesa's software renderer
(llvmpipe) serves.")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # A zip to unpack anywhere: the program, a short README, its licence, and the notices of what
  # is linked into it, all as Windows text (CRLF).
  set(TRIANGLE_GLFW_LICENSE "" CACHE FILEPATH "GLFW's LICENSE.md, shipped beside the program")
  if(NOT TRIANGLE_GLFW_LICENSE)
    message(FATAL_ERROR "Set TRIANGLE_GLFW_LICENSE to GLFW's LICENSE.md: the program links GLFW statically.")
  endif()
  file(READ ${TRIANGLE_GLFW_LICENSE} GLFW_LICENSE_TEXT)
  string(STRIP "${GLFW_LICENSE_TEXT}" GLFW_LICENSE_TEXT)
  # configure_file ends the template's lines as asked, not those of what it puts in.
  string(REPLACE "\r\n" "\n" GLFW_LICENSE_TEXT "${GLFW_LICENSE_TEXT}")
  string(REPLACE "\n" "\r\n" GLFW_LICENSE_TEXT "${GLFW_LICENSE_TEXT}")
  set(GLFW_VERSION ${glfw3_VERSION})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TRIANGLE_GLFW_LICENSE})
  # The zip's files, each with what it is: README.txt lists them (joined with CRLF, like the
  # licence above), and all but the program, which its target installs, are made here.
  set(zip_files ${PACKAGING_SOURCE_DIR}/windows_zip_files.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zip_files})
  file(STRINGS ${zip_files} zip_lines REGEX "^[^#]" ENCODING UTF-8)
  set(zip_texts "")
  list(JOIN zip_lines "\r\n  " WINDOWS_ZIP_FILES)
  string(PREPEND WINDOWS_ZIP_FILES "  ")
  foreach(line IN LISTS zip_lines)
    if(line MATCHES "^([^ ]+)" AND NOT CMAKE_MATCH_1 STREQUAL triangle_rendering${CMAKE_EXECUTABLE_SUFFIX})
      list(APPEND zip_texts ${PACKAGING_BINARY_DIR}/${CMAKE_MATCH_1})
    endif()
  endforeach()
  configure_file(${PACKAGING_SOURCE_DIR}/windows_readme.txt.in ${PACKAGING_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PACKAGING_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE WIN32)
  configure_file(${PACKAGING_SOURCE_DIR}/windows_notices.txt.in ${PACKAGING_BINARY_DIR}/NOTICES.txt @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES ${zip_texts} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(TRIANGLE_ZIP_DIRECTORY ${PROJECT_BINARY_DIR} CACHE PATH "Where CPack writes the zip, and its checks read it")
  set(CPACK_PACKAGE_DIRECTORY ${TRIANGLE_ZIP_DIRECTORY})
  # For its checks: CPack's module changes CPACK_PACKAGE_FILE_NAME as it writes its source configuration.
  set(WINDOWS_ZIP_FOLDER ${CPACK_PACKAGE_FILE_NAME})
  set(WINDOWS_ZIP ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
endif()

include(CPack)
