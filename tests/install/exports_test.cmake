# The shared library exports the public API and nothing else.
# Arguments (-D): LIBRARY.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run("nm -D" COMMAND nm -D --defined-only "${LIBRARY}")
string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
set(symbols "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND symbols "${name}")
endforeach()
list(SORT symbols)
set(expected Final Hash Init Update
  _ZN7orvexer13backend_namesEv      # orvexer::backend_names()
  _ZN7orvexer19active_backend_nameEv)  # orvexer::active_backend_name()
list(SORT expected)
if(NOT symbols STREQUAL expected)
  message(FATAL_ERROR "exported: ${symbols}\nexpected: ${expected}")
endif()
