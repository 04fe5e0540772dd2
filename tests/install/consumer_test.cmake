# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into a temporary prefix, then configures, builds
# and runs a separate project that finds it with find_package(orvexer).
# Arguments (-D): BUILD_DIR WORK_DIR SOURCE_DIR GENERATOR MAKE_PROGRAM
# C_COMPILER CXX_COMPILER C_FLAGS CXX_FLAGS LINKER_FLAGS, and in a cross build
# EMULATOR TOOLCHAIN_FILE.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(prefix "${WORK_DIR}/prefix")
install_into("${prefix}")

# The installed program runs.
file(WRITE "${WORK_DIR}/abc" "abc")
run_target_program("installed orvexersum" "${prefix}/bin/orvexersum" "${WORK_DIR}/abc")
if(NOT run_output MATCHES "^e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083  ")
  message(FATAL_ERROR "installed orvexersum printed: ${run_output}")
endif()

set(build "${WORK_DIR}/consumer")
# A cross build searches packages only below the target's root; the package
# is then named by its folder.
if(TOOLCHAIN_FILE)
  list(APPEND cross_arguments "-Dorvexer_DIR=${prefix}/lib/cmake/orvexer")
endif()
run("configuring the consumer" COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}"
  -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" ${cross_arguments}
  "-DCMAKE_PREFIX_PATH=${prefix}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building the consumer" COMMAND "${CMAKE_COMMAND}" --build "${build}")

# Each program needs exactly the shared library it was linked with: the
# competition library carries its own copy of the core.
foreach(app shared/cpp_shared shared/readme_shared shared/c_shared shared/c_nist_shared
            static/cpp_static static/readme_static static/c_static static/c_nist_static)
  run_target_program("running ${app}" "${build}/${app}")
  message(STATUS "${app}: ${run_output}")
  needed_libraries("${build}/${app}")
  list(FILTER needed INCLUDE REGEX "orvexer")
  if(app MATCHES "nist_shared")
    set(want "liborvexer_nist.so.${SOVERSION}")
  elseif(app MATCHES "shared")
    set(want "liborvexer.so.${SOVERSION}")
  else()
    set(want "")
  endif()
  if(NOT "${needed}" STREQUAL "${want}")
    message(FATAL_ERROR "${app} needs [${needed}], expected [${want}]")
  endif()
  # The C++20 feature of orvexer::orvexer must not make the C programs C++
  # ones (linked by the C++ driver, with libstdc++). The sanitizers' run-time
  # brings in libstdc++ by itself, so the check holds only without them.
  if(app MATCHES "/c_" AND NOT C_FLAGS MATCHES "-fsanitize")
    expect_no_libstdcxx("${build}/${app}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
