# SPDX-License-Identifier: Apache-2.0
# The module exports OSSL_provider_init and nothing else (the library inside
# it stays private), names libcrypto as a needed library, so that what it
# takes from there resolves without the global scope, and needs no
# liborvexer. Run with cmake -P; argument (-D): MODULE.
execute_process(COMMAND nm -D --defined-only ${MODULE} RESULT_VARIABLE r OUTPUT_VARIABLE out)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "nm -D ${MODULE} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
if(NOT exported STREQUAL "OSSL_provider_init")
  message(FATAL_ERROR "the module exports [${exported}], expected OSSL_provider_init alone")
endif()

execute_process(COMMAND readelf -d ${MODULE} RESULT_VARIABLE r OUTPUT_VARIABLE out)
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${out}")
if(NOT needed MATCHES "\\[libcrypto\\.so\\.3\\]")
  message(FATAL_ERROR "the module does not name libcrypto.so.3 as needed: ${needed}")
endif()
if(needed MATCHES "orvexer|libstdc\\+\\+")
  message(FATAL_ERROR "the module needs a library it should not: ${needed}")
endif()

# Every libcrypto function it calls is bound to libcrypto's version node:
# one that the link left for the global scope to supply would show up here
# without a version.
execute_process(COMMAND nm -D --undefined-only ${MODULE} OUTPUT_VARIABLE out)
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(from_crypto 0)
foreach(line IN LISTS lines)
  if(line MATCHES " U (OSSL_|OPENSSL_|CRYPTO_|ERR_|EVP_|BIO_)")
    if(NOT line MATCHES "@OPENSSL_3")
      message(FATAL_ERROR "not bound to libcrypto: ${line}")
    endif()
    math(EXPR from_crypto "${from_crypto} + 1")
  endif()
endforeach()
message(STATUS "${from_crypto} functions from libcrypto, all bound to it")
