# SPDX-License-Identifier: MIT
# The hardening of the Windows build's optimised configurations: the stack protector and
# fortified C library calls. The Debian package has Debian's own (dpkg-buildflags, through
# debian/rules); MSVC needs none: /GS, /DYNAMICBASE and /NXCOMPAT are its defaults. MinGW-w64's
# linker makes a relocatable, no-execute program by default.
if(NOT MINGW OR TRIANGLE_SANITIZERS)
  return()
endif()

include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fstack-protector-strong HAVE_STACK_PROTECTOR_STRONG)
if(HAVE_STACK_PROTECTOR_STRONG)
  set(optimised_configs $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  # Linked with it too: MinGW's driver then links the protector's runtime (libssp), which also
  # has the fortified calls. A level the compiler sets itself is replaced, not redefined.
  add_compile_options($<${optimised_configs}:-fstack-protector-strong>
                      $<${optimised_configs}:-U_FORTIFY_SOURCE> $<${optimised_configs}:-D_FORTIFY_SOURCE=2>)
  add_link_options($<${optimised_configs}:-fstack-protector-strong>)
endif()
