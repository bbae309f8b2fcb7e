# SPDX-License-Identifier: MIT
# What is installed beside the program: on Linux what the Debian package holds (debian/ builds it
# with debhelper), on Windows the zip that CPack packs.

set(PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)
# The Debian package's name, which its documents' folder and the Windows zip take too.
set(PACKAGE_NAME triangle-rendering)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The manual page, the desktop entry with its icon, the AppStream metainfo, the copyright file
  # and the changelog.
  # debian/changelog holds the releases: the latest is the project's version, and dates the manual page.
  set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
  set(control ${PROJECT_SOURCE_DIR}/debian/control)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog} ${control})
  include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
  latest_release(${changelog} latest_version RELEASE_DATE)
  if(NOT latest_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "debian/changelog's latest release is ${latest_version}, not the project's version, "
                        "${PROJECT_VERSION}.")
  endif()
  # The package's summary, which the metainfo gives too.
  file(STRINGS ${control} summary REGEX "^Description: " LIMIT_COUNT 1 ENCODING UTF-8)
  string(REGEX REPLACE "^Description: " "" summary "${summary}")

  set(package_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_NAME})
  set(package_mandir ${CMAKE_INSTALL_MANDIR}/man1)
  set(package_applicationsdir ${CMAKE_INSTALL_DATADIR}/applications)
  set(package_iconsdir ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(package_metainfodir ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Where each of the package's files goes, the program's too, for the install's folders.
  set(PACKAGE_INSTALL_DESTINATIONS ${CMAKE_INSTALL_BINDIR}
      ${package_docdir} ${package_mandir} ${package_applicationsdir} ${package_iconsdir} ${package_metainfodir})

  set(MANUAL_PAGE ${PACKAGING_BINARY_DIR}/triangle_rendering.1)
  configure_file(${PACKAGING_SOURCE_DIR}/triangle_rendering.1.in ${MANUAL_PAGE} @ONLY)
  set(DESKTOP_ENTRY ${PACKAGING_BINARY_DIR}/triangle_rendering.desktop)
  configure_file(${PACKAGING_SOURCE_DIR}/triangle_rendering.desktop.in ${DESKTOP_ENTRY} @ONLY)
  # Software centres list the program from its metainfo, whose releases are debian/changelog's.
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
            -DOUTPUT=${METAINFO_FILE} -DID=${METAINFO_ID} -DSUMMARY=${summary}
            -DSCREENSHOT_URL=${TRIANGLE_SCREENSHOT_URL} -DHOMEPAGE_URL=${TRIANGLE_HOMEPAGE_URL}
            -DWINDOW_TITLE=${WINDOW_TITLE} -DWINDOW_WIDTH=${WINDOW_WIDTH} -DWINDOW_HEIGHT=${WINDOW_HEIGHT}
            -P ${PROJECT_SOURCE_DIR}/cmake/metainfo.cmake
    DEPENDS ${changelog} ${PACKAGING_SOURCE_DIR}/triangle_rendering.metainfo.xml.in ${PROJECT_SOURCE_DIR}/cmake/metainfo.cmake
            ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake ${WINDOW_APPEARANCE_HEADER}
    COMMENT "Writing the AppStream metainfo"
    VERBATIM)
  add_custom_target(metainfo ALL DEPENDS ${METAINFO_FILE})

  # A Debian build compresses the manual page and the changelog (dh_compress).
  install(FILES ${MANUAL_PAGE} DESTINATION ${package_mandir})
  install(FILES ${DESKTOP_ENTRY} DESTINATION ${package_applicationsdir})
  install(FILES ${PROGRAM_ICON} DESTINATION ${package_iconsdir})
  install(FILES ${METAINFO_FILE} DESTINATION ${package_metainfodir})
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${changelog} DESTINATION ${package_docdir})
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
  set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
  set(CPACK_STRIP_FILES ON)
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(TRIANGLE_ZIP_DIRECTORY ${PROJECT_BINARY_DIR} CACHE PATH "Where CPack writes the zip, and its checks read it")
  set(CPACK_PACKAGE_DIRECTORY ${TRIANGLE_ZIP_DIRECTORY})
  # For its checks: CPack's module changes CPACK_PACKAGE_FILE_NAME as it writes its source configuration.
  set(WINDOWS_ZIP_FOLDER ${CPACK_PACKAGE_FILE_NAME})
  set(WINDOWS_ZIP ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
  include(CPack)
endif()
