# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit ARM Linux (little-endian) with Debian's
# g++-aarch64-linux-gnu; the build's programs and tests run under
# qemu-aarch64 from qemu-user. "-cpu max" offers every optional extension
# the emulator knows, the cryptography instructions included.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(orvexer_target aarch64-linux-gnu)
set(orvexer_qemu qemu-aarch64 -cpu max)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
