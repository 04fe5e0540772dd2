# SPDX-License-Identifier: Apache-2.0
# orvexer_warnings(target [STRICT]): the project's warning set; STRICT adds the
# conversion warnings that the hash core is held to. Warnings become errors
# through CMAKE_COMPILE_WARNING_AS_ERROR, which the presets switch on.
function(orvexer_warnings target)
  cmake_parse_arguments(ARG "STRICT" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ARG_STRICT)
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion -Wshadow)
  endif()
endfunction()
