# SPDX-License-Identifier: Apache-2.0
# Helpers for the install tests, run with cmake -P.

# run(<what> COMMAND ...): runs a command and stops the test when it fails;
# its output lands in the variable run_output.
function(run what)
  execute_process(${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# In a cross build, EMULATOR (a list) runs the programs built for the target
# and TOOLCHAIN_FILE makes a nested project a cross build as well; both are
# empty otherwise. cross_arguments: the toolchain for a nested configure.
set(cross_arguments "")
if(TOOLCHAIN_FILE)
  set(cross_arguments "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()

# run_target_program(<what> <program> [args...]): run() through the emulator.
function(run_target_program what)
  run("${what}" COMMAND ${EMULATOR} ${ARGN})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# Installs the build tree in BUILD_DIR into a fresh prefix.
function(install_into prefix)
  file(REMOVE_RECURSE "${prefix}")
  run("cmake --install" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  foreach(f include/orvexer/orvexer.h include/orvexer/orvexer.hpp include/orvexer/orvexer_o32_nist.h
            lib/liborvexer.a lib/liborvexer.so lib/liborvexer_nist.a lib/liborvexer_nist.so
            lib/cmake/orvexer/orvexer-config.cmake lib/pkgconfig/orvexer.pc lib/pkgconfig/orvexer-nist.pc
            bin/orvexersum bin/orvexerKAT bin/make_kat_inputs bin/orvexer_sbox
            share/man/man1/orvexerKAT.1.gz share/man/man1/make_kat_inputs.1.gz
            share/man/man1/orvexer_sbox.1.gz
            share/man/man1/orvexersum.1.gz)
    if(NOT EXISTS "${prefix}/${f}")
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
endfunction()

# The shared libraries that an ELF file asks for, in the variable needed.
function(needed_libraries file)
  run("readelf -d ${file}" COMMAND readelf -d "${file}")
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" lines "${run_output}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "Shared library: \\[([^]]*)\\]" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(needed "${names}" PARENT_SCOPE)
endfunction()

function(expect_no_libstdcxx file)
  needed_libraries("${file}")
  if(needed MATCHES "libstdc\\+\\+")
    message(FATAL_ERROR "${file} needs libstdc++: ${needed}")
  endif()
endfunction()

# The libraries that programs link write nothing to standard output or
# error: no undefined reference to a stdio call. nm_options: -D for a
# shared library.
function(expect_no_stdio file)
  run("nm --undefined-only ${file}" COMMAND nm ${ARGN} --undefined-only "${file}")
  string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ *U " "" name "${line}")
    string(REGEX REPLACE "@.*" "" name "${name}")
    if(name MATCHES "^(__)?(v?f?printf|puts|fputs|putchar|fputc|putc|fwrite|perror|stdout|stderr)(_chk)?$")
      message(FATAL_ERROR "${file} calls ${name}")
    endif()
  endforeach()
endfunction()
