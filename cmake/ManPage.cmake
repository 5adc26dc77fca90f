# pomfi_man_page(SOURCE): SOURCE is a man page NAME.SECTION.in. Fills in its
# @VARIABLES@ (the version, the release date, ...) from the calling scope,
# compresses it as Debian wants it (gzip -9n: no name, no time stamp) and
# installs it in the section's folder.
function(pomfi_man_page source)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${source} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND gzip -9n -k -f ${configured}
    DEPENDS ${configured}
    COMMENT "Compressing ${page}"
    VERBATIM)
  add_custom_target(man-${page} ALL DEPENDS ${configured}.gz)
  install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
