# Builds for finding faults rather than for use (each in a build folder of
# its own, see the Makefile's sanitize and fuzz targets):
#   SANITIZE=ON  every target with AddressSanitizer and UndefinedBehaviorSanitizer;
#                any report of undefined behaviour ends the process.
#   FUZZ=ON      (clang only) coverage for libFuzzer as well, and the targets
#                under tests/fuzz link libFuzzer instead of the corpus replay.
option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FUZZ "Build the libFuzzer targets (clang) with coverage in every target" OFF)

if(SANITIZE OR FUZZ)
  # -O1 and line tables only: reports keep file and line, and the build
  # stays quick enough for CI.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
