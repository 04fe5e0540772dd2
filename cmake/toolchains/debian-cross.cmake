# SPDX-License-Identifier: Apache-2.0
# What the Debian cross toolchain files share; they set orvexer_target (the
# GNU triplet) and orvexer_qemu (the emulator and its options) first.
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
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVEXER_QEMU} ${orvexer_qemu} -L ${orvexer_sysroot})
