# Installs the build tree into a temporary prefix and builds a plain C
# program with the flags of pkg-config --cflags --libs orvexer, linked once
# against the shared and once against the static library, with the C
# compiler driver, so without the C++ run-time library.
# Arguments (-D): BUILD_DIR WORK_DIR SOURCE C_COMPILER C_FLAGS LINKER_FLAGS.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(prefix "${WORK_DIR}/prefix")
install_into("${prefix}")

set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run("pkg-config" COMMAND pkg-config --cflags --libs orvexer)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("pkg-config --variable=libdir" COMMAND pkg-config --variable=libdir orvexer)
string(STRIP "${run_output}" libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${LINKER_FLAGS}")

run("compiling against the shared library" COMMAND "${C_COMPILER}" ${c_flags} "${SOURCE}" ${pc_flags}
  -o "${WORK_DIR}/app_shared")
run("compiling against the static library" COMMAND "${C_COMPILER}" ${c_flags} "${SOURCE}"
  -I "${prefix}/include" "${libdir}/liborvexer.a" -o "${WORK_DIR}/app_static")

run("running app_shared" COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${libdir}" "${WORK_DIR}/app_shared")
run("running app_static" COMMAND "${WORK_DIR}/app_static")

needed_libraries("${WORK_DIR}/app_shared")
if(NOT needed MATCHES "liborvexer\\.so\\.0")
  message(FATAL_ERROR "app_shared does not use liborvexer.so.0: ${needed}")
endif()
# A sanitizer build brings in the sanitizers' run-time libraries, and with
# them libstdc++; the check means something only without them.
if(NOT C_FLAGS MATCHES "-fsanitize")
  expect_no_libstdcxx("${WORK_DIR}/app_shared")
  expect_no_libstdcxx("${WORK_DIR}/app_static")
  expect_no_libstdcxx("${prefix}/lib/liborvexer.so")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
