# SPDX-License-Identifier: Apache-2.0
# Installation: the headers in include/orvexer/, the libraries, the programs
# (when built), a CMake package (find_package(orvexer CONFIG)) and the
# pkg-config files orvexer.pc and orvexer-nist.pc. Each file belongs to the
# install component of the Debian package that holds it (package.cmake):
# lib and nistlib the shared libraries, dev what a build against them
# needs, programs the programs and their manual pages.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVEXER_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvexer)

install(FILES
  include/orvexer/orvexer.h
  include/orvexer/orvexer.hpp
  include/orvexer/orvexer_o32_nist.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvexer
  COMPONENT dev)

# Exported as orvexer::orvexer_static, orvexer::orvexer_shared and the same
# for orvexer_nist; the package file adds orvexer::orvexer and
# orvexer::orvexer_nist, which stand for one of each pair.
set_target_properties(orvexer_static PROPERTIES EXPORT_NAME orvexer_static)
set_target_properties(orvexer_shared PROPERTIES EXPORT_NAME orvexer_shared)
set_target_properties(orvexer_nist_static PROPERTIES EXPORT_NAME orvexer_nist_static)
set_target_properties(orvexer_nist_shared PROPERTIES EXPORT_NAME orvexer_nist_shared)
install(TARGETS orvexer_static orvexer_nist_static
  EXPORT orvexer-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS orvexer_shared
  EXPORT orvexer-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
install(TARGETS orvexer_nist_shared
  EXPORT orvexer-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT nistlib NAMELINK_COMPONENT dev)
install(EXPORT orvexer-targets NAMESPACE orvexer:: DESTINATION ${ORVEXER_INSTALL_CMAKEDIR}
  COMPONENT dev)

if(ORVEXER_BUILD_PROGRAMS)
  install(TARGETS orvexersum orvexerKAT make_kat_inputs orvexer_sbox
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()

configure_package_config_file(cmake/orvexer-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvexer-config.cmake
  INSTALL_DESTINATION ${ORVEXER_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interface and the record layout,
# as the soname says: a request for 0.2 accepts 0.2.x only.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orvexer-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/orvexer-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/orvexer-config-version.cmake
  DESTINATION ${ORVEXER_INSTALL_CMAKEDIR}
  COMPONENT dev)

# The pkg-config files find their prefix from their own place, so that they
# hold wherever the tree is installed (cmake --install --prefix, DESTDIR, a
# move).
file(RELATIVE_PATH ORVEXER_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ORVEXER_PC_TO_PREFIX "${ORVEXER_PC_TO_PREFIX}")
foreach(pc orvexer orvexer-nist)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
endforeach()
