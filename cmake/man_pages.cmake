# Man pages: mb_man_page(TARGET SOURCE SECTION) compresses the page SOURCE
# (a roff file, written by hand or made during the build) into
# <build>/man/<name>.<section>.gz, as Debian wants its pages, and installs it
# into share/man/man<section>.

# The date the pages carry, as the man macros read it (SOURCE_DATE_EPOCH,
# when set, gives it for a reproducible build); help2man's own is replaced by
# it (man_finish.cmake).
string(TIMESTAMP MB_MAN_DATE "%Y-%m-%d")

find_program(MB_GZIP gzip)
if(MORNBRAKE_MAN AND NOT MB_GZIP)
  message(WARNING "gzip not found: the man pages are installed uncompressed")
endif()

function(mb_man_page target source section)
  get_filename_component(name ${source} NAME)
  set(dir ${PROJECT_BINARY_DIR}/man)
  if(MB_GZIP)
    set(page ${dir}/${name}.gz)
    # -n leaves the name and time out of the header, so equal pages give
    # equal files.
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
      COMMAND ${MB_GZIP} -9 -n -f ${dir}/${name}
      DEPENDS ${source}
      COMMENT "Compressing the man page ${name}"
      VERBATIM)
  else()
    set(page ${dir}/${name})
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${page}
      DEPENDS ${source}
      VERBATIM)
  endif()
  add_custom_target(${target} ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
