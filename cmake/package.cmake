# SPDX-License-Identifier: Apache-2.0
# The Debian packages, made with CPack from an install to /usr, one package
# per install component:
#   cmake --workflow --preset package     (or cpack -G DEB in such a build)
#
#   component  package                    what
#   lib        liborvexer0.2              liborvexer.so.0.2 (named after the soname,
#                                         so that two soname versions install side by side)
#   nistlib    liborvexer-nist0.2         liborvexer_nist.so.0.2
#   dev        liborvexer-dev             headers, .so links, static archives,
#                                         CMake and pkg-config files
#   programs   orvexer                    orvexersum, orvexerKAT, make_kat_inputs,
#                                         orvexer_sbox and their manual pages
#   python     python3-orvexer            the Python package (ORVEXER_INSTALL_PYTHON)
#   provider   openssl-provider-orvexer   the OpenSSL provider module and its
#                                         configuration (ORVEXER_BUILD_PROVIDER)
#
# Dependencies come from dpkg-shlibdeps. The library packages carry shlibs
# and symbols files and an ldconfig trigger, and no maintainer scripts;
# cmake/debian/prepare_packages.cmake, run by CPack on the staged files,
# strips the binaries and writes those files (see there).
set(ORVEXER_MAINTAINER "The Orvexer Authors <maintainers@orvexer.example.org>" CACHE STRING
  "Maintainer of the Debian packages: name and mail address")

# Package names: a library package is named after its soname
# (liborvexer.so.0.2: liborvexer0.2), with "-" for "_".
set(orvexer_deb_lib liborvexer${ORVEXER_SOVERSION})
set(orvexer_deb_nistlib liborvexer-nist${ORVEXER_SOVERSION})
set(orvexer_deb_components lib nistlib dev programs)
if(ORVEXER_INSTALL_PYTHON)
  list(APPEND orvexer_deb_components python)
endif()
if(ORVEXER_BUILD_PROVIDER)
  list(APPEND orvexer_deb_components provider)
endif()
set(orvexer_deb_package_lib ${orvexer_deb_lib})
set(orvexer_deb_package_nistlib ${orvexer_deb_nistlib})
set(orvexer_deb_package_dev liborvexer-dev)
set(orvexer_deb_package_programs orvexer)
set(orvexer_deb_package_python python3-orvexer)
set(orvexer_deb_package_provider openssl-provider-orvexer)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${orvexer_deb_components})
set(CPACK_PACKAGE_NAME orvexer)
set(CPACK_PACKAGE_VENDOR "The Orvexer Authors")
set(CPACK_PACKAGE_CONTACT "${ORVEXER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE orvexer)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# prepare_packages.cmake strips as Debian's tools do; CPack's own stripping
# would leave the .comment sections.
set(CPACK_STRIP_FILES OFF)

# Descriptions: a synopsis line, then the extended description. The
# paragraph on the hash is shared.
set(orvexer_deb_about
  "Orvexer is a cryptographic hash function: it hashes a message of any\n"
  "length in bits to a digest of 32 to 512 bits, any multiple of 32, with\n"
  "run-time dispatched backends for the processor it runs on.\n")
string(REPLACE ";" "" orvexer_deb_about "${orvexer_deb_about}")
set(CPACK_DEBIAN_LIB_DESCRIPTION
  "Orvexer hash function - shared library\n${orvexer_deb_about}\n"
  "This package holds the shared library liborvexer, with the prefixed C API\n"
  "(orvexer_init, orvexer_update, orvexer_final, orvexer_hash and more).")
set(CPACK_DEBIAN_NISTLIB_DESCRIPTION
  "Orvexer hash function - library with the competition calls\n${orvexer_deb_about}\n"
  "This package holds the shared library liborvexer_nist, with the four calls\n"
  "of the NIST SHA-3 candidate API (Init, Update, Final, Hash), for code\n"
  "written against that convention.")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "Orvexer hash function - development files\n${orvexer_deb_about}\n"
  "This package holds the C and C++20 headers, the static libraries, the\n"
  "links to the shared libraries and the CMake (find_package(orvexer)) and\n"
  "pkg-config (orvexer, orvexer-nist) files.")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "programs of the Orvexer hash function: checksums, known answers\n${orvexer_deb_about}\n"
  "This package holds orvexersum, a checksum command used as sha256sum is;\n"
  "orvexerKAT, which writes the known-answer-test result files, and\n"
  "make_kat_inputs, which writes a default set of its input files; and\n"
  "orvexer_sbox, the S-box difference report in LaTeX.")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
  "Orvexer hash function - Python 3 module\n${orvexer_deb_about}\n"
  "This package holds the Python module orvexer: hashlib-style objects over\n"
  "the compiled library.")
set(CPACK_DEBIAN_PROVIDER_DESCRIPTION
  "Orvexer hash function - OpenSSL provider\n${orvexer_deb_about}\n"
  "This package holds an OpenSSL 3 provider module that offers the digests\n"
  "ORVEXER-32 to ORVEXER-512 to every program that hashes through OpenSSL,\n"
  "and a configuration file that activates it (see\n"
  "/usr/share/doc/openssl-provider-orvexer/README.Debian).")
foreach(c IN LISTS orvexer_deb_components)
  string(TOUPPER "${c}" C)
  string(REPLACE ";" "" CPACK_DEBIAN_${C}_DESCRIPTION "${CPACK_DEBIAN_${C}_DESCRIPTION}")
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${orvexer_deb_package_${c}})
  set(CPACK_DEBIAN_${C}_FILE_NAME DEB-DEFAULT)
endforeach()

set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_NISTLIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PROVIDER_PACKAGE_SECTION libs)

set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${orvexer_deb_lib} (= ${PROJECT_VERSION}), ${orvexer_deb_nistlib} (= ${PROJECT_VERSION})")
# The extension module's file name carries the interpreter's version, and
# only that python3 loads it.
if(ORVEXER_INSTALL_PYTHON)
  string(REPLACE "." ";" orvexer_py_parts "${ORVEXER_PYTHON_VERSION}")
  list(GET orvexer_py_parts 0 orvexer_py_major)
  list(GET orvexer_py_parts 1 orvexer_py_minor)
  math(EXPR orvexer_py_next "${orvexer_py_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${ORVEXER_PYTHON_VERSION}~), python3 (<< ${orvexer_py_major}.${orvexer_py_next})")
endif()

# The library packages: their dependencies, shlibs and symbols files come
# from prepare_packages.cmake (CPack's own dependency scan would also give
# them maintainer scripts that call ldconfig, where dpkg's trigger does it).
set(orvexer_deb_control ${PROJECT_BINARY_DIR}/package/control)
foreach(c lib nistlib)
  string(TOUPPER "${c}" C)
  set(CPACK_DEBIAN_${C}_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_${C}_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${orvexer_deb_control}/${c}/shlibs
    ${orvexer_deb_control}/${c}/symbols)
endforeach()
# The Python package byte-compiles its modules on installation and removes
# the compiled files before removal, as Debian's Python packages do.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/debian/python3-orvexer/postinst
  ${PROJECT_SOURCE_DIR}/cmake/debian/python3-orvexer/prerm)

# What prepare_packages.cmake needs (CPack passes on the CPACK_ variables).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/prepare_packages.cmake)
set(CPACK_ORVEXER_CONTROL_DIR ${orvexer_deb_control})
set(CPACK_ORVEXER_VERSION ${PROJECT_VERSION})
set(CPACK_ORVEXER_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(CPACK_ORVEXER_LIBRARIES
  "lib:liborvexer.so.${ORVEXER_SOVERSION}:${PROJECT_SOURCE_DIR}/hash/orvexer.map"
  "nistlib:liborvexer_nist.so.${ORVEXER_SOVERSION}:${PROJECT_SOURCE_DIR}/hash/orvexer_nist.map")
set(CPACK_ORVEXER_PACKAGES "")
foreach(c IN LISTS orvexer_deb_components)
  list(APPEND CPACK_ORVEXER_PACKAGES "${c}:${orvexer_deb_package_${c}}")
endforeach()

# The files Debian asks of every package, in /usr/share/doc/PACKAGE/: the
# copyright in its machine-readable form and a compressed changelog. They
# are installed with the component only (EXCLUDE_FROM_ALL), so that a plain
# cmake --install leaves them out.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
  ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
  ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/package/changelog > ${PROJECT_BINARY_DIR}/package/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog
  VERBATIM)
add_custom_target(orvexer_package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
foreach(c IN LISTS orvexer_deb_components)
  install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${orvexer_deb_package_${c}}
    COMPONENT ${c} EXCLUDE_FROM_ALL)
endforeach()
if(ORVEXER_BUILD_PROVIDER)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/openssl-provider-orvexer/README.Debian.in
    ${PROJECT_BINARY_DIR}/package/README.Debian @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.Debian
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${orvexer_deb_package_provider}
    COMPONENT provider EXCLUDE_FROM_ALL)
endif()

include(CPack)
