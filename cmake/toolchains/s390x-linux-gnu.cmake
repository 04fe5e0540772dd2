# SPDX-License-Identifier: Apache-2.0
# Cross build for IBM Z Linux (64-bit, big-endian) with Debian's
# g++-s390x-linux-gnu; the build's programs and tests run under qemu-s390x
# from qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(orvexer_target s390x-linux-gnu)
set(orvexer_qemu qemu-s390x)
set(orvexer_big_endian ON)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
