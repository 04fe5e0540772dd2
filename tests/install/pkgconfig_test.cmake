# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into a temporary prefix and builds plain C
# programs with the flags that pkg-config gives: the prefixed API with
# orvexer.pc, the competition calls with orvexer-nist.pc, each linked once
# against the shared and once against the static library (pkg-config
# --static), with the C compiler driver, so without the C++ run-time library.
# Arguments (-D): BUILD_DIR WORK_DIR SOURCE_DIR C_COMPILER C_FLAGS LINKER_FLAGS SOVERSION,
# and in a cross build EMULATOR.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(prefix "${WORK_DIR}/prefix")
install_into("${prefix}")

set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${LINKER_FLAGS}")
run("pkg-config --variable=libdir" COMMAND pkg-config --variable=libdir orvexer)
string(STRIP "${run_output}" libdir)

# pkg_config_flags(<var> <args>...): the flags pkg-config prints, as a list.
function(pkg_config_flags var)
  run("pkg-config ${ARGN}" COMMAND pkg-config ${ARGN})
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()

foreach(kind orvexer:app orvexer-nist:nist_app)
  string(REPLACE ":" ";" kind "${kind}")
  list(GET kind 0 package)
  list(GET kind 1 source)
  pkg_config_flags(shared_flags --cflags --libs ${package})
  # The static form: the archives themselves, so that the linker cannot
  # pick the shared libraries beside them.
  pkg_config_flags(static_cflags --cflags ${package})
  run("compiling ${source} against the shared library" COMMAND "${C_COMPILER}" ${c_flags}
    "${SOURCE_DIR}/${source}.c" ${shared_flags} -o "${WORK_DIR}/${source}_shared")
  if(package STREQUAL "orvexer-nist")
    set(archives "${libdir}/liborvexer_nist.a" "${libdir}/liborvexer.a")
  else()
    set(archives "${libdir}/liborvexer.a")
  endif()
  run("compiling ${source} against the static library" COMMAND "${C_COMPILER}" ${c_flags}
    "${SOURCE_DIR}/${source}.c" ${static_cflags} ${archives} -o "${WORK_DIR}/${source}_static")

  run("running ${source}_shared" COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${libdir}"
    ${EMULATOR} "${WORK_DIR}/${source}_shared")
  run_target_program("running ${source}_static" "${WORK_DIR}/${source}_static")

  needed_libraries("${WORK_DIR}/${source}_shared")
  string(REPLACE "-" "_" lib "lib${package}")
  if(NOT needed MATCHES "${lib}\\.so\\.${SOVERSION}")
    message(FATAL_ERROR "${source}_shared does not use ${lib}.so.${SOVERSION}: ${needed}")
  endif()
  # A sanitizer build brings in the sanitizers' run-time libraries, and with
  # them libstdc++; the check means something only without them.
  if(NOT C_FLAGS MATCHES "-fsanitize")
    expect_no_libstdcxx("${WORK_DIR}/${source}_shared")
    expect_no_libstdcxx("${WORK_DIR}/${source}_static")
    expect_no_libstdcxx("${libdir}/${lib}.so")
  endif()
endforeach()

# pkg-config --static lists the core library beside the competition one.
pkg_config_flags(static_libs --static --libs orvexer-nist)
if(NOT static_libs MATCHES "-lorvexer_nist;.*-lorvexer")
  message(FATAL_ERROR "pkg-config --static --libs orvexer-nist: ${static_libs}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
