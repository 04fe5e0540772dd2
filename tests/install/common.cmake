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

# Installs the build tree in BUILD_DIR into a fresh prefix.
function(install_into prefix)
  file(REMOVE_RECURSE "${prefix}")
  run("cmake --install" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  foreach(f include/orvexer_o32_nist.h include/orvexer/orvexer.hpp lib/liborvexer.a
            lib/liborvexer.so lib/cmake/orvexer/orvexer-config.cmake lib/pkgconfig/orvexer.pc bin/orvexersum
            share/man/man1/orvexersum.1)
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
