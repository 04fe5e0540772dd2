# SPDX-License-Identifier: Apache-2.0
# Configures, builds and runs a project that adds Orvexer with
# add_subdirectory, with GoogleTest, Google Benchmark and OpenSSL made
# unfindable: a dependency must not need them.
# Arguments (-D): SOURCE_DIR WORK_DIR GENERATOR MAKE_PROGRAM C_COMPILER
# CXX_COMPILER C_FLAGS CXX_FLAGS LINKER_FLAGS, and in a cross build EMULATOR
# TOOLCHAIN_FILE.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
run("configuring" COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/subdirectory" -B "${build}"
  -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" ${cross_arguments}
  "-DORVEXER_SOURCE_DIR=${SOURCE_DIR}"
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}")
run("building" COMMAND "${CMAKE_COMMAND}" --build "${build}")
foreach(app c_app cpp_app readme_app c_nist_app)
  run_target_program("running ${app}" "${build}/${app}")
  message(STATUS "${app}: ${run_output}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
