# SPDX-License-Identifier: Apache-2.0
# What the Debian cross toolchain files share; they set orvexer_target (the
# GNU triplet), orvexer_qemu (the emulator and its options) and, for a
# big-endian target, orvexer_big_endian first.
#
# Debian's cross compilers find their own headers and libraries; the target's
# run-time libraries are in /usr/<triplet>, which is also where the emulator
# looks for the dynamic loader (-L). Packages and libraries are searched only
# there, so that no library of the build machine is picked up; programs
# (pdflatex, pkg-config, nm) come from the build machine.
set(CMAKE_C_COMPILER ${orvexer_target}-gcc)
set(CMAKE_CXX_COMPILER ${orvexer_target}-g++)
set(orvexer_sysroot /usr/${orvexer_target})

set(CMAKE_FIND_ROOT_PATH ${orvexer_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

list(POP_FRONT orvexer_qemu orvexer_qemu_program)
find_program(ORVEXER_QEMU ${orvexer_qemu_program})
if(NOT ORVEXER_QEMU)
  message(FATAL_ERROR "${orvexer_qemu_program} not found: install Debian's qemu-user")
endif()

# glibc's compiled locales are in the byte order of the machine that reads
# them. The target's root has none, so the emulated program falls back to
# the build machine's C.UTF-8, which a big-endian target cannot read. Such a
# target gets its own, made once per build tree with the build machine's
# localedef (Debian's locales has the sources) and handed to the emulated
# program alone through LOCPATH.
if(orvexer_big_endian)
  get_property(orvexer_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
  if(NOT orvexer_in_try_compile)
    set(orvexer_locales ${CMAKE_BINARY_DIR}/emulated-locales)
    if(NOT EXISTS ${orvexer_locales}/C.utf8/LC_CTYPE)
      file(MAKE_DIRECTORY ${orvexer_locales})
      execute_process(
        COMMAND localedef --big-endian --no-archive -i C -f UTF-8 ${orvexer_locales}/C.utf8
        RESULT_VARIABLE orvexer_localedef_status OUTPUT_VARIABLE orvexer_localedef_output
        ERROR_VARIABLE orvexer_localedef_output)
      if(NOT orvexer_localedef_status EQUAL 0)
        message(FATAL_ERROR "localedef could not make a big-endian C.UTF-8 locale "
          "(install Debian's locales): ${orvexer_localedef_output}")
      endif()
    endif()
    list(APPEND orvexer_qemu -E LOCPATH=${orvexer_locales})
  endif()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVEXER_QEMU} ${orvexer_qemu} -L ${orvexer_sysroot})
