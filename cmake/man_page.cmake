# SPDX-License-Identifier: Apache-2.0
# orvexer_install_man_page(PAGE): installs the manual page PAGE (a file of
# the current source folder, such as orvexerKAT.1) into
# ${CMAKE_INSTALL_MANDIR}/man<section>, compressed with gzip as installed
# manual pages are (-n: no name or time stamp, so builds are reproducible),
# with the programs' install component.
function(orvexer_install_man_page page)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${page}")
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9nc ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
  string(REPLACE "." "_" target "man_${page}")
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT programs)
endfunction()
