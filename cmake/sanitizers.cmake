# SPDX-License-Identifier: MIT
# AddressSanitizer and UndefinedBehaviorSanitizer over every target, the generated loader
# included, so that no frame is uninstrumented; and the environment the tests run in.
set(SANITIZER_TEST_ENVIRONMENT "")
if(NOT TRIANGLE_SANITIZERS)
  return()
endif()

add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 warns falsely inside <regex> when instrumented.
  add_compile_options(-Wno-maybe-uninitialized)
  set(asan_runtime_name libasan.so)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The shared runtime, as GCC's is, so that preloaded libraries share it with the program.
  add_link_options(-shared-libasan)
  set(asan_runtime_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
else()
  message(FATAL_ERROR "The sanitizer build needs GCC or clang.")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${asan_runtime_name}
                OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${asan_runtime}" OR NOT EXISTS "${asan_runtime}")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where its ${asan_runtime_name} is.")
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang's runtime is not on the loader's search path.
  get_filename_component(asan_runtime_dir ${asan_runtime} DIRECTORY)
  add_link_options(LINKER:-rpath,${asan_runtime_dir})
endif()

# The sanitizers' options and the driver's leak suppressions, linked into each instrumented executable.
add_library(sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)

# For every test process and everything it starts: the runtime first, then the library that keeps
# libraries loaded, so that leaks found at exit still name their library.
set(SANITIZER_TEST_ENVIRONMENT "LD_PRELOAD=${asan_runtime}:$<TARGET_FILE:keep_libraries_loaded>")
