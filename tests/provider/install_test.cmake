# SPDX-License-Identifier: Apache-2.0
# cmake --install puts orvexer.so into OpenSSL's modules folder under the
# prefix and the example configuration beside the other data, naming the
# installed module; openssl then works with that configuration alone. A
# staged install (DESTDIR) names the module where it will be, not where it
# was staged. Run with cmake -P.
# Arguments (-D): BUILD_DIR WORK_DIR MODULESDIR CNF_DIR OPENSSL REF.
include(${CMAKE_CURRENT_LIST_DIR}/../install/common.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run("cmake --install" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

set(module "${prefix}/${MODULESDIR}/orvexer.so")
set(cnf "${prefix}/${CNF_DIR}/orvexer-openssl.cnf")
foreach(f "${module}" "${cnf}")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(STRINGS "${cnf}" module_lines REGEX "^module = ")
if(NOT module_lines STREQUAL "module = ${module}")
  message(FATAL_ERROR "${cnf} names [${module_lines}], expected module = ${module}")
endif()

file(WRITE "${WORK_DIR}/abc" "abc")
run("provider_ref" COMMAND "${REF}" digest 384 "${WORK_DIR}/abc")
string(STRIP "${run_output}" want)
set(ENV{OPENSSL_CONF} "${cnf}")
run("openssl dgst with the installed configuration"
  COMMAND "${OPENSSL}" dgst -r -ORVEXER-384 "${WORK_DIR}/abc")
if(NOT run_output STREQUAL "${want} *${WORK_DIR}/abc\n")
  message(FATAL_ERROR "openssl dgst -ORVEXER-384 printed ${run_output}, library: ${want}")
endif()
unset(ENV{OPENSSL_CONF})

set(stage "${WORK_DIR}/stage")
set(ENV{DESTDIR} "${stage}")
run("cmake --install with DESTDIR" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /opt/orvexer)
unset(ENV{DESTDIR})
set(staged_cnf "${stage}/opt/orvexer/${CNF_DIR}/orvexer-openssl.cnf")
if(NOT EXISTS "${stage}/opt/orvexer/${MODULESDIR}/orvexer.so" OR NOT EXISTS "${staged_cnf}")
  message(FATAL_ERROR "the staged install lacks the module or the configuration")
endif()
file(STRINGS "${staged_cnf}" module_lines REGEX "^module = ")
if(NOT module_lines STREQUAL "module = /opt/orvexer/${MODULESDIR}/orvexer.so")
  message(FATAL_ERROR "the staged ${staged_cnf} names [${module_lines}]")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
