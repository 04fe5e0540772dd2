# Installation: the headers, the static and the shared library, the
# programs, a CMake package (find_package(orvexer CONFIG) gives the target
# orvexer::orvexer) and a pkg-config file, orvexer.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVEXER_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvexer)

install(FILES hash/orvexer_o32_nist.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES hash/orvexer/orvexer.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvexer)

# Exported as orvexer::orvexer_static and orvexer::orvexer_shared; the
# package file adds orvexer::orvexer, which stands for one of them.
set_target_properties(orvexer PROPERTIES EXPORT_NAME orvexer_static)
set_target_properties(orvexer_shared PROPERTIES EXPORT_NAME orvexer_shared)
install(TARGETS orvexer orvexer_shared EXPORT orvexer-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT orvexer-targets NAMESPACE orvexer:: DESTINATION ${ORVEXER_INSTALL_CMAKEDIR})

# The programs, as far as they are part of this build.
foreach(program orvexersum orvexerKAT orvexer_sbox)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

configure_package_config_file(cmake/orvexer-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvexer-config.cmake
  INSTALL_DESTINATION ${ORVEXER_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orvexer-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/orvexer-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/orvexer-config-version.cmake
  DESTINATION ${ORVEXER_INSTALL_CMAKEDIR})

# The pkg-config file finds its prefix from its own place, so that it holds
# wherever the tree is installed (cmake --install --prefix, DESTDIR, a move).
file(RELATIVE_PATH ORVEXER_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ORVEXER_PC_TO_PREFIX "${ORVEXER_PC_TO_PREFIX}")
configure_file(cmake/orvexer.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvexer.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvexer.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
