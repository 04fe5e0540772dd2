# SPDX-License-Identifier: Apache-2.0
# The openssl command with the module, against the library's answers
# computed by provider_ref. Run with cmake -P.
# Arguments (-D): MODE (list, dgst, mac, kdf, speed, config), OPENSSL,
# MODULE_DIR, CNF (the build tree's example configuration), REF, WORK_DIR.

set(sizes 32 64 96 128 160 192 224 256 288 320 352 384 416 448 480 512)
set(load -provider-path ${MODULE_DIR} -provider orvexer)
set(load_with_default ${load} -provider default)

# run(<what> COMMAND ...): runs a command and stops the test when it fails
# or writes to standard error (unless stderr_ok is set); its standard output
# lands in run_output.
function(run what)
  execute_process(${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  if(NOT err STREQUAL "" AND NOT stderr_ok)
    message(FATAL_ERROR "${what} wrote to standard error:\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Test files of the given lengths, in the list variable files.
function(make_files)
  set(list "")
  foreach(bytes IN LISTS ARGN)
    set(f ${WORK_DIR}/data_${bytes}.bin)
    run("writing ${f}" COMMAND ${REF} file ${f} ${bytes})
    list(APPEND list ${f})
  endforeach()
  set(files "${list}" PARENT_SCOPE)
endfunction()

# count bytes of hex, from a fixed pattern, in the variable named by out.
function(pattern_hex count seed out)
  set(hex "")
  foreach(i RANGE 1 ${count})
    math(EXPR v "(${i} * 37 + ${seed}) % 256" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" v "${v}")
    string(LENGTH "${v}" n)
    if(n EQUAL 1)
      set(v "0${v}")
    endif()
    string(APPEND hex "${v}")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "list")
  # All sixteen, with their aliases, from this provider (and only it loaded).
  run("openssl list -digest-algorithms" COMMAND ${OPENSSL} list -digest-algorithms ${load})
  foreach(bits IN LISTS sizes)
    if(NOT run_output MATCHES "{ ORVEXER-${bits}, ORVEXER${bits} } @ orvexer\n")
      message(FATAL_ERROR "ORVEXER-${bits} (alias ORVEXER${bits}) is not listed:\n${run_output}")
    endif()
  endforeach()
  string(REGEX MATCHALL "@ orvexer" ours "${run_output}")
  list(LENGTH ours count)
  if(NOT count EQUAL 16)
    message(FATAL_ERROR "${count} algorithms listed from orvexer, expected 16:\n${run_output}")
  endif()
  run("openssl list -providers" COMMAND ${OPENSSL} list -providers -verbose ${load})
  foreach(line "name: Orvexer" "status: active" "build info: Orvexer ")
    if(NOT run_output MATCHES "${line}")
      message(FATAL_ERROR "openssl list -providers lacks \"${line}\":\n${run_output}")
    endif()
  endforeach()

elseif(MODE STREQUAL "dgst")
  # Every size under its name, its alias and in lower case, for files of
  # lengths around the 64-byte block and one over a mebibyte.
  make_files(0 1 63 64 65 1048579)
  foreach(bits IN LISTS sizes)
    run("provider_ref digest ${bits}" COMMAND ${REF} digest ${bits} ${files})
    string(REGEX MATCHALL "[0-9a-f]+" want "${run_output}")
    foreach(name ORVEXER-${bits} ORVEXER${bits} orvexer-${bits})
      run("openssl dgst -${name}" COMMAND ${OPENSSL} dgst -r ${load_with_default} -${name} ${files})
      string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
      foreach(f w IN ZIP_LISTS files want)
        list(POP_FRONT lines line)
        if(NOT line STREQUAL "${w} *${f}")
          message(FATAL_ERROR "openssl dgst -${name} ${f}:\n  openssl: ${line}\n  library: ${w}")
        endif()
      endforeach()
    endforeach()
  endforeach()

elseif(MODE STREQUAL "mac")
  # HMAC with keys shorter than, as long as and longer than the block.
  make_files(0 65 1048579)
  foreach(bits 256 512)
    foreach(key_bytes 20 64 100)
      pattern_hex(${key_bytes} ${key_bytes} key)
      foreach(f IN LISTS files)
        run("provider_ref hmac" COMMAND ${REF} hmac ${bits} ${key} ${f})
        string(STRIP "${run_output}" want)
        run("openssl mac HMAC ORVEXER-${bits}" COMMAND ${OPENSSL} mac ${load_with_default}
            -digest ORVEXER-${bits} -macopt hexkey:${key} -in ${f} HMAC)
        string(STRIP "${run_output}" got)
        string(TOLOWER "${got}" got)
        if(NOT got STREQUAL want)
          message(FATAL_ERROR "HMAC-ORVEXER-${bits}, key of ${key_bytes} bytes, ${f}:\n"
                              "  openssl:   ${got}\n  reference: ${want}")
        endif()
      endforeach()
    endforeach()
  endforeach()

elseif(MODE STREQUAL "kdf")
  # HKDF: bits, key, salt and info lengths (0: not given), output length.
  foreach(c "256;22;13;10;42" "256;22;0;0;32" "256;80;80;80;200" "256;16;16;0;8160"
            "512;22;13;10;64" "512;1;100;40;300")
    list(GET c 0 bits)
    list(GET c 1 ikm_bytes)
    list(GET c 2 salt_bytes)
    list(GET c 3 info_bytes)
    list(GET c 4 out_bytes)
    pattern_hex(${ikm_bytes} 1 ikm)
    set(opts -kdfopt digest:ORVEXER-${bits} -kdfopt hexkey:${ikm})
    set(salt -)
    set(info -)
    if(salt_bytes GREATER 0)
      pattern_hex(${salt_bytes} 2 salt)
      list(APPEND opts -kdfopt hexsalt:${salt})
    endif()
    if(info_bytes GREATER 0)
      pattern_hex(${info_bytes} 3 info)
      list(APPEND opts -kdfopt hexinfo:${info})
    endif()
    run("provider_ref hkdf" COMMAND ${REF} hkdf ${bits} ${out_bytes} ${ikm} ${salt} ${info})
    string(STRIP "${run_output}" want)
    run("openssl kdf HKDF ORVEXER-${bits}" COMMAND ${OPENSSL} kdf ${load_with_default}
        -keylen ${out_bytes} ${opts} HKDF)
    string(STRIP "${run_output}" got)
    string(REPLACE ":" "" got "${got}")
    string(TOLOWER "${got}" got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "HKDF-ORVEXER-${bits} (${c}):\n  openssl:   ${got}\n  reference: ${want}")
    endif()
  endforeach()

elseif(MODE STREQUAL "speed")
  # openssl speed runs the digest (the figures are not judged here); it
  # needs the default provider's random generator. Progress goes to
  # standard error.
  set(stderr_ok ON)
  run("openssl speed" COMMAND ${OPENSSL} speed ${load_with_default} -seconds 1 -bytes 1024 -evp ORVEXER-256)
  if(NOT run_output MATCHES "\nORVEXER-256 +[0-9.]+k")
    message(FATAL_ERROR "openssl speed printed no ORVEXER-256 figure:\n${run_output}")
  endif()

elseif(MODE STREQUAL "config")
  # The example configuration alone loads both providers: Orvexer's digests
  # and the default provider's beside them, with no -provider option.
  make_files(0 1048579)
  set(ENV{OPENSSL_CONF} ${CNF})
  run("openssl list with the configuration" COMMAND ${OPENSSL} list -digest-algorithms)
  foreach(want "{ ORVEXER-512, ORVEXER512 } @ orvexer" "SHA2-256[^\n]* @ default")
    if(NOT run_output MATCHES "${want}")
      message(FATAL_ERROR "with ${CNF}, openssl list lacks \"${want}\":\n${run_output}")
    endif()
  endforeach()
  foreach(bits 224 512)
    run("provider_ref digest" COMMAND ${REF} digest ${bits} ${files})
    string(REGEX MATCHALL "[0-9a-f]+" want "${run_output}")
    run("openssl dgst with the configuration" COMMAND ${OPENSSL} dgst -r -ORVEXER-${bits} ${files})
    string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
    foreach(f w IN ZIP_LISTS files want)
      list(POP_FRONT lines line)
      if(NOT line STREQUAL "${w} *${f}")
        message(FATAL_ERROR "with ${CNF}, openssl dgst -ORVEXER-${bits} ${f}:\n"
                            "  openssl: ${line}\n  library: ${w}")
      endif()
    endforeach()
  endforeach()

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
