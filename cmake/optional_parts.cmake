# SPDX-License-Identifier: Apache-2.0
# The parts of the build that need packages beyond CMake and a C++20
# compiler: the test suite (GoogleTest), the benchmark (Google Benchmark and
# OpenSSL) and the OpenSSL provider module (OpenSSL 3 with its headers).
#
# Each option is ON, OFF or AUTO. AUTO, the default at top level, builds the
# part when its packages are found and otherwise says in one line what was
# left out and why, so that a plain `cmake -S . -B build` works on a machine
# with only a compiler. ON (the dev, clang, asan and package presets) makes a
# missing package a configure error that names it. As a dependency of
# another project (add_subdirectory, FetchContent) each defaults to OFF.
#
# After this file each option is a plain ON or OFF variable for the rest of
# the build, whatever the cache holds, so `if(ORVEXER_BUILD_TESTS)` reads as
# before; the cache keeps what was asked, so AUTO looks again at the next
# configure (after the packages were installed, say).

if(PROJECT_IS_TOP_LEVEL)
  set(orvexer_part_default AUTO)
else()
  set(orvexer_part_default OFF)
endif()

# orvexer_part_declare(VAR "help") declares the option and sets
# orvexer_part_asked to ON, OFF or AUTO; the caller then looks for the
# packages unless it is OFF, and orvexer_part_resolve(VAR "what" "packages"
# FOUND) sets VAR to what the build does.
macro(orvexer_part_declare var help)
  set(${var} ${orvexer_part_default} CACHE STRING "${help} (ON, OFF or AUTO: on when the packages are found)")
  set_property(CACHE ${var} PROPERTY STRINGS ON OFF AUTO)
  string(TOUPPER "${${var}}" orvexer_part_asked)
  if(orvexer_part_asked STREQUAL "AUTO")
    set(orvexer_part_asked AUTO)
  elseif(${var})
    set(orvexer_part_asked ON)
  else()
    set(orvexer_part_asked OFF)
  endif()
endmacro()

function(orvexer_part_resolve var what packages found)
  if(orvexer_part_asked STREQUAL "OFF")
    set(${var} OFF PARENT_SCOPE)
  elseif(found)
    set(${var} ON PARENT_SCOPE)
  elseif(orvexer_part_asked STREQUAL "ON")
    message(FATAL_ERROR "${var} is ON, but ${what} needs ${packages}, which this machine lacks. "
      "Install it (tools/bootstrap deps test installs the packages of every part), or configure "
      "with -D${var}=OFF (or AUTO) to build without it.")
  else()
    message(STATUS "Orvexer: ${what} left out: ${packages} not found (${var}=AUTO)")
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()

# The test suite: the machine's GoogleTest, or its sources for a cross build.
orvexer_part_declare(ORVEXER_BUILD_TESTS "Build the test suite (needs GoogleTest)")
set(orvexer_found OFF)
if(NOT orvexer_part_asked STREQUAL "OFF")
  if(ORVEXER_GTEST_SOURCE_DIR)
    if(EXISTS "${ORVEXER_GTEST_SOURCE_DIR}/CMakeLists.txt")
      set(orvexer_found ON)
    endif()
  else()
    find_package(GTest QUIET)
    set(orvexer_found ${GTest_FOUND})
  endif()
endif()
orvexer_part_resolve(ORVEXER_BUILD_TESTS "the test suite" "GoogleTest (Debian: libgtest-dev)" "${orvexer_found}")

# The benchmark: Google Benchmark, and OpenSSL for the peer digests.
orvexer_part_declare(ORVEXER_BUILD_BENCH "Build the benchmark (needs Google Benchmark and OpenSSL)")
set(orvexer_found OFF)
if(NOT orvexer_part_asked STREQUAL "OFF")
  find_package(benchmark QUIET)
  find_package(OpenSSL QUIET COMPONENTS Crypto)
  if(benchmark_FOUND AND OpenSSL_FOUND)
    set(orvexer_found ON)
  endif()
endif()
orvexer_part_resolve(ORVEXER_BUILD_BENCH "the benchmark"
  "Google Benchmark and OpenSSL's headers (Debian: libbenchmark-dev, libssl-dev)" "${orvexer_found}")

# The provider module: OpenSSL 3.0 or later with its headers.
orvexer_part_declare(ORVEXER_BUILD_PROVIDER "Build the OpenSSL provider module (needs OpenSSL >= 3.0)")
set(orvexer_found OFF)
if(NOT orvexer_part_asked STREQUAL "OFF")
  find_package(OpenSSL 3.0 QUIET COMPONENTS Crypto)
  set(orvexer_found ${OpenSSL_FOUND})
endif()
orvexer_part_resolve(ORVEXER_BUILD_PROVIDER "the OpenSSL provider module"
  "OpenSSL 3.0 or later with its headers (Debian: libssl-dev)" "${orvexer_found}")

unset(orvexer_found)
unset(orvexer_part_asked)
