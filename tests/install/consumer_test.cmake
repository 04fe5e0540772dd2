# Installs the build tree into a temporary prefix, then configures, builds
# and runs a separate project that finds it with find_package(orvexer).
# Arguments (-D): BUILD_DIR WORK_DIR SOURCE_DIR GENERATOR MAKE_PROGRAM
# C_COMPILER CXX_COMPILER C_FLAGS CXX_FLAGS LINKER_FLAGS.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(prefix "${WORK_DIR}/prefix")
install_into("${prefix}")

# The installed program runs.
file(WRITE "${WORK_DIR}/abc" "abc")
run("installed orvexersum" COMMAND "${prefix}/bin/orvexersum" "${WORK_DIR}/abc")
if(NOT run_output MATCHES "^e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083  ")
  message(FATAL_ERROR "installed orvexersum printed: ${run_output}")
endif()

set(build "${WORK_DIR}/consumer")
run("configuring the consumer" COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}"
  -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
  "-DCMAKE_PREFIX_PATH=${prefix}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building the consumer" COMMAND "${CMAKE_COMMAND}" --build "${build}")

foreach(app shared/cpp_shared shared/c_shared static/cpp_static static/c_static)
  run("running ${app}" COMMAND "${build}/${app}")
  message(STATUS "${app}: ${run_output}")
  needed_libraries("${build}/${app}")
  if(app MATCHES "shared" AND NOT needed MATCHES "liborvexer\\.so\\.0")
    message(FATAL_ERROR "${app} does not use liborvexer.so.0: ${needed}")
  elseif(app MATCHES "static" AND needed MATCHES "liborvexer")
    message(FATAL_ERROR "${app} uses a shared orvexer: ${needed}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
