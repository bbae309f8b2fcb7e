# SPDX-License-Identifier: MIT
# The hardening Debian gives its packages (dpkg-buildflags with hardening=+all) for the optimised
# builds: position-independent executables, the stack protector, fortified C library calls, and
# read-only relocations bound at start-up. Each flag is tried first, so that every compiler gets
# only what it takes. MSVC needs none: /GS, /DYNAMICBASE and /NXCOMPAT are its defaults. The
# sanitizer build is left as it is.
if(TRIANGLE_SANITIZERS)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(optimised_configs $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)

check_pie_supported(LANGUAGES C CXX)
if(CMAKE_C_LINK_PIE_SUPPORTED AND CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

if(NOT MSVC)
  check_cxx_compiler_flag(-fstack-protector-strong HAVE_STACK_PROTECTOR_STRONG)
  if(HAVE_STACK_PROTECTOR_STRONG)
    # Linked with it too: MinGW's driver then links the protector's runtime (libssp).
    add_compile_options($<${optimised_configs}:-fstack-protector-strong>)
    add_link_options($<${optimised_configs}:-fstack-protector-strong>)
  endif()
  # Only glibc and MinGW-w64's headers have fortified calls, and they need optimisation; MinGW-w64's
  # come from libssp too. A level the compiler sets itself is replaced, not redefined.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR (MINGW AND HAVE_STACK_PROTECTOR_STRONG))
    add_compile_options($<${optimised_configs}:-U_FORTIFY_SOURCE> $<${optimised_configs}:-D_FORTIFY_SOURCE=2>)
  endif()
endif()

# On Linux only: its ELF linkers take these; the PE one has no relocation read-only segment and binds at load anyway.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  check_linker_flag(CXX LINKER:-z,relro HAVE_LINKER_RELRO)
  check_linker_flag(CXX LINKER:-z,now HAVE_LINKER_BIND_NOW)
  if(HAVE_LINKER_RELRO)
    add_link_options($<${optimised_configs}:LINKER:-z,relro>)
  endif()
  if(HAVE_LINKER_BIND_NOW)
    add_link_options($<${optimised_configs}:LINKER:-z,now>)
  endif()
endif()
