# SPDX-License-Identifier: Apache-2.0
# The Debian package, made with CPack from an install to /usr:
#   cmake --workflow --preset package     (or cpack -G DEB in such a build)
# One package, orvexer, with the libraries, the headers, the programs, the
# manual pages and the CMake and pkg-config files. Dependencies come from
# dpkg-shlibdeps; the generated shlibs and triggers files make dpkg run
# ldconfig, so that liborvexer.so.0.2 is found after installation.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvexer)
set(CPACK_PACKAGE_VENDOR "The Orvexer Authors")
set(ORVEXER_MAINTAINER "The Orvexer Authors <maintainers@orvexer.example.org>" CACHE STRING
  "Maintainer of the Debian package: name and mail address")
set(CPACK_PACKAGE_CONTACT "${ORVEXER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cryptographic hash function with 32- to 512-bit digests")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Orvexer hashes a message of any length in bits to a digest of 32 to 512\n"
  "bits. This package holds the C library (liborvexer, with a prefixed API,\n"
  "and liborvexer_nist with the four calls of the NIST SHA-3 candidate API),\n"
  "its C and C++20 headers, the CMake and pkg-config files, the checksum\n"
  "command orvexersum, the known-answer-test program orvexerKAT and the\n"
  "S-box difference report orvexer_sbox.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg runs ldconfig through its trigger; the maintainer scripts do nothing
# (they are given so that CPack does not write ones that call ldconfig).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
  ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
  ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

# The files Debian asks of every package: the copyright in its
# machine-readable form and a compressed changelog.
set(ORVEXER_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvexer)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
  ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
  ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/package/changelog > ${PROJECT_BINARY_DIR}/package/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog
  VERBATIM)
add_custom_target(orvexer_package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.gz
  DESTINATION ${ORVEXER_DOC_DIR})

include(CPack)
