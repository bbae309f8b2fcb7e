# SPDX-License-Identifier: MIT
# The window's title, size and colours, read from the program's own header, so that what the build
# writes beside the program (the manual page, the desktop entry, the icon, the metainfo, the
# Windows resources and README) says what the program shows.

# The colour COMPONENTS ("0.2f, 0.3f, 0.3f, 1.0f") as #rrggbb in OUT, each component rounded to
# 8 bits, a half up; alpha is left out. WHAT names it in the error.
function(colour_as_hex what components out)
  string(REPLACE "," ";" components "${components}")
  list(LENGTH components count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "${what} has ${count} components, not red, green, blue and alpha.")
  endif()
  list(POP_BACK components)
  set(hex "#")
  foreach(component IN LISTS components)
    string(STRIP "${component}" component)
    if(NOT component MATCHES "^([01])\\.([0-9]+)f$")
      message(FATAL_ERROR "${what}'s component '${component}' is not a float literal such as 0.5f.")
    endif()
    set(whole ${CMAKE_MATCH_1})
    set(fraction ${CMAKE_MATCH_2})
    string(LENGTH "${fraction}" digits)
    string(REPEAT 0 ${digits} zeros)
    math(EXPR numerator "${whole}${fraction}")
    math(EXPR denominator "1${zeros}")
    if(numerator GREATER denominator)
      message(FATAL_ERROR "${what}'s component ${component} is above 1.")
    endif()
    # round(value * 255), a half up, in whole numbers.
    math(EXPR byte "(2 * ${numerator} * 255 + ${denominator}) / (2 * ${denominator})" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" byte "${byte}")
    string(LENGTH "${byte}" length)
    if(length EQUAL 1)
      string(PREPEND byte 0)
    endif()
    string(TOLOWER "${byte}" byte)
    string(APPEND hex "${byte}")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Sets WINDOW_TITLE, WINDOW_WIDTH, WINDOW_HEIGHT, CLEAR_COLOUR and FRAGMENT_COLOUR (as #rrggbb)
# from HEADER, and configures again when it changes. Stops when the header no longer declares them
# as it does now.
function(read_window_appearance header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  if(NOT text MATCHES "constexpr const char \\*window_title = \"([^\"\\\\]*)\";")
    message(FATAL_ERROR "${header} no longer declares the title as the build reads it: "
                        "constexpr const char *window_title = \"...\"; (a string without escapes).")
  endif()
  set(title "${CMAKE_MATCH_1}")
  if(title MATCHES "[&<>]")
    message(FATAL_ERROR "${header}: the window's title, '${title}', holds one of & < >, which the "
                        "metainfo and the manifest would have to escape.")
  endif()
  set(WINDOW_TITLE "${title}" PARENT_SCOPE)
  foreach(dimension width height)
    if(NOT text MATCHES "constexpr int window_${dimension} = ([0-9]+);")
      message(FATAL_ERROR "${header} no longer declares the ${dimension} as the build reads it: "
                          "constexpr int window_${dimension} = N;")
    endif()
    string(TOUPPER ${dimension} name)
    set(WINDOW_${name} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endforeach()
  foreach(colour clear fragment)
    if(NOT text MATCHES "constexpr float ${colour}_colour\\[4\\] = {([^}]*)};")
      message(FATAL_ERROR "${header} no longer declares the ${colour} colour as the build reads it: "
                          "constexpr float ${colour}_colour[4] = {red, green, blue, alpha};")
    endif()
    colour_as_hex("${header}'s ${colour}_colour" "${CMAKE_MATCH_1}" hex)
    string(TOUPPER ${colour} name)
    set(${name}_COLOUR ${hex} PARENT_SCOPE)
  endforeach()
endfunction()
