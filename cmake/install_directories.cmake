# SPDX-License-Identifier: MIT
# The folders that cmake --install makes get mode 0755, whatever the umask of whoever installs:
# it makes them with mkdir, which the umask narrows, so that under umask 077 a prefix's shared
# folders (share/applications, ...) would be closed to every other user. CMake's
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS does not serve: it hands its mode to that same
# mkdir. Folders that were there before the install are left as they are. (The Debian package's
# folders are dh_fixperms' business.)
#
# Included before any install rule, so that its script runs first; make_install_directories()
# comes after the last one.

set(install_directories_script ${PROJECT_BINARY_DIR}/install_directories.cmake)
install(SCRIPT ${install_directories_script})

# Writes the script that makes, open to all, the missing folders up to each DESTINATION (relative
# to the prefix or, as GNUInstallDirs allows, absolute).
function(make_install_directories)
  set(destinations "${ARGN}")
  string(CONFIGURE [[
foreach(destination IN ITEMS @destinations@)
  cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE directory)
  string(REGEX REPLACE "(.)/$" "\\1" directory "$ENV{DESTDIR}${directory}")
  set(missing "")
  while(NOT EXISTS "${directory}")
    list(PREPEND missing "${directory}")
    cmake_path(GET directory PARENT_PATH directory)
  endwhile()
  foreach(directory IN LISTS missing)
    file(MAKE_DIRECTORY "${directory}")
    file(CHMOD "${directory}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endforeach()
]] script @ONLY)
  file(WRITE ${install_directories_script} "${script}")
endfunction()
