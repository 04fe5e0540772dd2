# SPDX-License-Identifier: Apache-2.0
# Hardening of every object, library and program of the build: stack
# protector, fortified string and I/O calls in optimised builds, full RELRO,
# no executable stack, and shared libraries that name every library they
# need (and no other).
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
# _FORTIFY_SOURCE needs optimisation; glibc warns (an error here) without it.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack LINKER:--as-needed)

# With the sanitizers of clang, shared objects leave the run-time's symbols
# to the program, so -z defs holds only without them.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(ORVEXER_SHARED_NO_UNDEFINED LINKER:-z,defs)
endif()
