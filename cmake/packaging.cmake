# SPDX-License-Identifier: MIT
# What is installed beside the program, and the package made of the installed tree.

set(PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME triangle-rendering)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Draws an orange rectangle on dark teal in an OpenGL window")
set(CPACK_PACKAGE_CONTACT "triangle_rendering developers <developers@triangle-rendering.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(NOT WIN32)
  # A Debian package: the manual page, the desktop entry with its icon, and the documents that
  # Debian asks of every package. Its run-time dependencies come from the binary.
  find_program(GZIP_EXECUTABLE gzip)
  if(NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "gzip was not found: it compresses the manual page and the changelog.")
  endif()

  set(package_docdir share/doc/${CPACK_PACKAGE_NAME})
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
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=changelog
            -DPACKAGE=${CPACK_PACKAGE_NAME} -DMAINTAINER=${CPACK_PACKAGE_CONTACT}
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMAND ${GZIP_EXECUTABLE} -9nf changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    WORKING_DIRECTORY ${PACKAGING_BINARY_DIR}
    COMMENT "Writing the Debian changelog"
    VERBATIM)
  add_custom_target(packaging_documents ALL
    DEPENDS ${PACKAGING_BINARY_DIR}/triangle_rendering.1.gz ${PACKAGING_BINARY_DIR}/changelog.gz)

  install(FILES ${PACKAGING_BINARY_DIR}/triangle_rendering.1.gz DESTINATION share/man/man1)
  install(FILES ${PACKAGING_SOURCE_DIR}/triangle_rendering.desktop DESTINATION share/applications)
  install(FILES ${PACKAGING_SOURCE_DIR}/triangle_rendering.svg DESTINATION share/icons/hicolor/scalable/apps)
  install(FILES ${PACKAGING_SOURCE_DIR}/copyright ${PACKAGING_BINARY_DIR}/changelog.gz DESTINATION ${package_docdir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Follows the summary line, as the extended description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small interactive OpenGL program. It opens one 640 x 480 window
titled \"OpenGL Triangle Rendering\" and draws in it, every frame, an orange
rectangle made of two triangles on a dark teal background. While P is held
the rectangle is drawn as a wireframe; Escape, or closing the window, ends
the program.

It needs an OpenGL 3.3 driver; without a GPU, Mesa's software renderer
(llvmpipe) serves.")
else()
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
  configure_file(${PACKAGING_SOURCE_DIR}/windows_readme.txt.in ${PACKAGING_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PACKAGING_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE WIN32)
  configure_file(${PACKAGING_SOURCE_DIR}/windows_notices.txt.in ${PACKAGING_BINARY_DIR}/NOTICES.txt @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES ${PACKAGING_BINARY_DIR}/README.txt ${PACKAGING_BINARY_DIR}/LICENSE.txt
                ${PACKAGING_BINARY_DIR}/NOTICES.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
endif()

include(CPack)
