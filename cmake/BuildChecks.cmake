# Build-wide checks: warnings as errors, sanitizers, and the fuzzing build.
# Every target of the folder gets the same flags, so libraries, the program,
# its plugin and the tests agree on the sanitizer runtime.

option(TARNO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(TARNO_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined (empty: none)")
option(TARNO_FUZZ "Build only the fuzz harnesses and the libraries they need, with libFuzzer (clang)" OFF)

if(TARNO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(TARNO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNO_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer comes with it")
  endif()
  if(TARNO_SANITIZE STREQUAL "")
    set(TARNO_SANITIZE "address,undefined" CACHE STRING "" FORCE)
  endif()
  # Coverage hooks for every library; only the harnesses link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NOT TARNO_SANITIZE STREQUAL "")
  add_compile_options(-fsanitize=${TARNO_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TARNO_SANITIZE})
  if(TARNO_SANITIZE MATCHES "undefined")
    # Any undefined behaviour ends the run instead of printing and going on.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  if(NOT TARNO_FUZZ)
    # Every test (and test listing) runs through this script: it sets the
    # sanitizer options and fails the test on any report, its own or one of
    # a program it starts.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/sanitizers/report-fails)
  endif()
endif()
