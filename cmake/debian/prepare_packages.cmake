# SPDX-License-Identifier: Apache-2.0
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once every component is installed
# into its staging folder and before the packages are made of them; it does
# what Debian's tools do to the files of a package:
#
# 1. Strips every ELF file and static archive: symbols not needed for
#    linking, and the .comment and .note sections (the compiler's version
#    strings), which no program reads.
# 2. For each library package, from the staged library: a symbols file in
#    dpkg-gensymbols form, a shlibs file, and the package's dependencies
#    from dpkg-shlibdeps. The symbols are those that the library exports,
#    which its version script (hash/*.map) decides; each gets as its minimal
#    version that of its version node (ORVEXER_0.2: 0.2.0), so a call added
#    in a later node asks for the release that brought it, and a new call in
#    an existing node needs no list updated. A node that is not in the map
#    stops the packaging.
#
# The dependencies are set as CPACK_DEBIAN_<COMPONENT>_PACKAGE_DEPENDS, which
# the DEB generator reads after this script. Inputs, from package.cmake:
# CPACK_ORVEXER_PACKAGES (component:package...), CPACK_ORVEXER_LIBRARIES
# (component:soname:map...), CPACK_ORVEXER_LIBDIR, CPACK_ORVEXER_VERSION and
# CPACK_ORVEXER_CONTROL_DIR (where the control files go).

# CPack reads this script without a project's policies; the pair keeps
# those set here from reaching the generator's own scripts.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

function(prepare_fail)
  message(FATAL_ERROR "prepare_packages: ${ARGN}")
endfunction()

function(run_tool what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    prepare_fail("${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(tool_output "${out}" PARENT_SCOPE)
endfunction()

find_program(STRIP_TOOL NAMES strip REQUIRED)
find_program(DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)

# 1. Stripping.
foreach(entry IN LISTS CPACK_ORVEXER_PACKAGES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 component)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/${component}/*")
  foreach(f IN LISTS files)
    if(IS_SYMLINK "${f}")
      continue()
    endif()
    file(READ "${f}" magic LIMIT 8 HEX)
    get_filename_component(name "${f}" NAME)
    if(magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
      run_tool("strip ${name}" "${STRIP_TOOL}" --strip-debug --remove-section=.comment
        --remove-section=.note --enable-deterministic-archives "${f}")
    elseif(magic MATCHES "^7f454c46")      # ELF
      if(name MATCHES "\\.so(\\.[0-9.]+)?$")
        run_tool("strip ${name}" "${STRIP_TOOL}" --remove-section=.comment --remove-section=.note
          --strip-unneeded "${f}")
      else()
        run_tool("strip ${name}" "${STRIP_TOOL}" --remove-section=.comment --remove-section=.note "${f}")
      endif()
    endif()
  endforeach()
endforeach()

# 2. The library packages.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/orvexer-deb-work")
file(REMOVE_RECURSE "${work}")
# dpkg-shlibdeps reads a control file; it asks nothing of it but the form.
file(WRITE "${work}/debian/control" "Source: orvexer\n\nPackage: orvexer\nArchitecture: any\n")

foreach(entry IN LISTS CPACK_ORVEXER_LIBRARIES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 soname)
  list(GET entry 2 map)
  set(package "")
  foreach(p IN LISTS CPACK_ORVEXER_PACKAGES)
    if(p MATCHES "^${component}:(.*)$")
      set(package "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(package STREQUAL "")
    prepare_fail("no package for the component ${component}")
  endif()
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  set(library "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ORVEXER_LIBDIR}/${soname}")
  if(NOT EXISTS "${library}")
    prepare_fail("${package}: no ${library}")
  endif()
  string(REGEX REPLACE "\\.so\\.(.*)$" "" libname "${soname}")
  string(REGEX REPLACE "^.*\\.so\\." "" soversion "${soname}")

  # The version nodes that the map declares.
  file(READ "${map}" map_text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" map_text "${map_text}")
  string(REGEX MATCHALL "[A-Za-z0-9_.]+[ \t\r\n]*{" nodes "${map_text}")
  list(TRANSFORM nodes REPLACE "[ \t\r\n]*{$" "")
  if(NOT nodes)
    prepare_fail("${map} declares no version node")
  endif()

  run_tool("dpkg-gensymbols for ${package}" "${DPKG_GENSYMBOLS}" -p${package} -P${root}
    -v${CPACK_ORVEXER_VERSION} -e${library} -O${work}/${component}.symbols -q)
  file(STRINGS "${work}/${component}.symbols" lines)
  list(POP_FRONT lines header)
  if(NOT header MATCHES "^${soname} ${package} #MINVER#$")
    prepare_fail("dpkg-gensymbols wrote an unexpected first line: ${header}")
  endif()
  set(symbols "${header}\n* Build-Depends-Package: liborvexer-dev\n")
  set(newest "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ ([^@ ]+)@([^ ]+) ")
      prepare_fail("${package}: cannot read the symbols line '${line}'")
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    set(node "${CMAKE_MATCH_2}")
    if(NOT node IN_LIST nodes)
      prepare_fail("${soname} exports ${symbol} in the version node ${node}, which ${map} does not declare")
    endif()
    if(NOT node MATCHES "_([0-9]+)\\.([0-9]+)(\\.[0-9]+)?$")
      prepare_fail("the version node ${node} of ${map} does not end in a version")
    endif()
    set(minimal "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
    if("${CMAKE_MATCH_3}" STREQUAL "")
      string(APPEND minimal ".0")
    endif()
    if(minimal VERSION_GREATER CPACK_ORVEXER_VERSION)
      prepare_fail("${symbol}@${node} is newer than the package's version ${CPACK_ORVEXER_VERSION}")
    endif()
    if(newest STREQUAL "" OR minimal VERSION_GREATER newest)
      set(newest "${minimal}")
    endif()
    string(APPEND symbols " ${symbol}@${node} ${minimal}\n")
    if(NOT symbol STREQUAL node)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    prepare_fail("${soname} exports no symbol")
  endif()
  set(dir "${CPACK_ORVEXER_CONTROL_DIR}/${component}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/symbols" "${symbols}")
  file(WRITE "${dir}/shlibs" "${libname} ${soversion} ${package} (>= ${newest})\n")
  message(STATUS "${package}: ${count} symbols, shlibs ${libname} ${soversion} ${package} (>= ${newest})")

  # The library's own dependencies.
  file(REAL_PATH "${library}" library_file)
  run_tool("dpkg-shlibdeps for ${package}" "${CMAKE_COMMAND}" -E chdir "${work}"
    "${DPKG_SHLIBDEPS}" -O "-e${library_file}")
  if(NOT tool_output MATCHES "shlibs:Depends=([^\n]*)")
    prepare_fail("dpkg-shlibdeps gave no dependencies for ${soname}: ${tool_output}")
  endif()
  string(TOUPPER "${component}" C)
  set(CPACK_DEBIAN_${C}_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endforeach()
file(REMOVE_RECURSE "${work}")
cmake_policy(POP)
