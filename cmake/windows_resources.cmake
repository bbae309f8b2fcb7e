# SPDX-License-Identifier: MIT
# The Windows program's resources: its version information from the project's version and the
# window's title, its icon made from the SVG at build time, and its manifest.
enable_language(RC)

find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert)
find_program(ICOTOOL_EXECUTABLE icotool)
if(NOT RSVG_CONVERT_EXECUTABLE OR NOT ICOTOOL_EXECUTABLE)
  message(FATAL_ERROR "rsvg-convert and icotool make the program's icon from its SVG: "
                      "install Debian's librsvg2-bin and icoutils.")
endif()

set(windows_resources_dir ${PROJECT_BINARY_DIR}/windows_resources)
set(windows_icon_svg ${PROGRAM_ICON})
set(windows_icon ${windows_resources_dir}/triangle_rendering.ico)

# The sizes Explorer and the taskbar ask for at 100 % to 200 % scaling; the 256 one is kept as
# PNG, as Windows Vista and later take it.
set(windows_icon_sizes 16 20 24 32 40 48 64 256)
set(windows_icon_pngs)
set(windows_icon_commands)
foreach(size ${windows_icon_sizes})
  set(png ${windows_resources_dir}/icon-${size}.png)
  list(APPEND windows_icon_pngs ${png})
  list(APPEND windows_icon_commands
       COMMAND ${RSVG_CONVERT_EXECUTABLE} --width ${size} --height ${size} --output ${png} ${windows_icon_svg})
endforeach()
list(POP_BACK windows_icon_pngs windows_icon_png_256)
add_custom_command(
  OUTPUT ${windows_icon}
  ${windows_icon_commands}
  COMMAND ${ICOTOOL_EXECUTABLE} --create --output ${windows_icon} ${windows_icon_pngs} --raw ${windows_icon_png_256}
  DEPENDS ${windows_icon_svg}
  COMMENT "Making the program's icon from its SVG"
  VERBATIM)

configure_file(${PROJECT_SOURCE_DIR}/packaging/triangle_rendering.exe.manifest.in
               ${windows_resources_dir}/triangle_rendering.exe.manifest @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/triangle_rendering.rc.in ${windows_resources_dir}/triangle_rendering.rc
               @ONLY)

# Compiles the resources into TARGET.
function(add_windows_resources target)
  set(rc ${windows_resources_dir}/triangle_rendering.rc)
  target_sources(${target} PRIVATE ${rc} ${windows_icon})
  # windres reads the icon and the manifest while it compiles the script.
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${windows_icon};${windows_resources_dir}/triangle_rendering.exe.manifest")
  if(MSVC)
    # The manifest is the script's; the linker would add a second one.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
