# SPDX-License-Identifier: MIT
# The folders that an install makes get mode 0755, whatever the umask of whoever installs.
# cmake --install and CPack make them with mkdir, which the umask narrows: under umask 077 the
# package's and the prefix's shared folders (share/applications, ...) would be closed to every
# other user, and dpkg keeps a folder as the first package that brings it has it. Folders that
# were there before the install are left as they are.
#
# Included before any install rule, so that its first rule runs first; finish_install_directories()
# comes after the last one.

set(INSTALL_DIRECTORIES_LIST ${PROJECT_BINARY_DIR}/install_directories.cmake)

# Notes the folders, up from each destination, that the install is about to make.
string(CONFIGURE [[
include("@INSTALL_DIRECTORIES_LIST@")
set(made_by_install "")
foreach(destination IN LISTS install_destinations)
  # GNUInstallDirs takes absolute folders too (-DCMAKE_INSTALL_BINDIR=/opt/...), outside the prefix.
  if(IS_ABSOLUTE "${destination}")
    set(directory "$ENV{DESTDIR}${destination}")
  else()
    set(directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  cmake_path(NORMAL_PATH directory)
  if(NOT directory STREQUAL "/")
    string(REGEX REPLACE "/$" "" directory "${directory}")
  endif()
  while(NOT EXISTS "${directory}")
    list(APPEND made_by_install "${directory}")
    cmake_path(GET directory PARENT_PATH directory)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made_by_install)
]] note_directories @ONLY)
install(CODE "${note_directories}")

# Writes the destinations (relative to the prefix) of every install rule, and opens the folders
# made for them.
function(finish_install_directories)
  set(list_text "set(install_destinations")
  foreach(destination IN LISTS ARGN)
    string(APPEND list_text " \"${destination}\"")
  endforeach()
  file(GENERATE OUTPUT ${INSTALL_DIRECTORIES_LIST} CONTENT "${list_text})\n")
  install(CODE [[
foreach(directory IN LISTS made_by_install)
  if(IS_DIRECTORY "${directory}")
    file(CHMOD "${directory}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
]])
endfunction()
