# SPDX-License-Identifier: MIT
# Generates the OpenGL loader into the build tree with the glad 2 generator.

find_program(GLAD_EXECUTABLE glad)
if(NOT GLAD_EXECUTABLE)
  message(FATAL_ERROR
    "The glad 2 loader generator (command 'glad') was not found. "
    "Install it: on Debian or Ubuntu, the package python3-glad.")
endif()

set(GLAD_OUT_DIR ${CMAKE_BINARY_DIR}/glad)
set(GLAD_SOURCES
  ${GLAD_OUT_DIR}/src/gl.c
  ${GLAD_OUT_DIR}/include/glad/gl.h
  ${GLAD_OUT_DIR}/include/KHR/khrplatform.h)

# --reproducible uses the generator's own copy of the registry, so no network is needed.
add_custom_command(
  OUTPUT ${GLAD_SOURCES}
  COMMAND ${GLAD_EXECUTABLE} --quiet --reproducible --api gl:compatibility=4.6 --extensions=
          --out-path ${GLAD_OUT_DIR} c --loader
  COMMENT "Generating the OpenGL loader with glad"
  VERBATIM)

add_library(glad STATIC ${GLAD_SOURCES})
target_include_directories(glad SYSTEM PUBLIC ${GLAD_OUT_DIR}/include)
target_link_libraries(glad PUBLIC ${CMAKE_DL_LIBS})
set_target_properties(glad PROPERTIES POSITION_INDEPENDENT_CODE ON)
