# The documents `cmake --install` puts below share/doc/mornbrake (the
# package's /usr/share/doc/mornbrake), in the layout their links expect:
#
#   README.md, copyright, changelog.gz
#   docs/songs.md, docs/architecture.md, docs/*.png, docs/songs/second.txt
#
# copyright is LICENSE in Debian's machine-readable form; changelog.gz is
# docs/changelog (in Debian's changelog form, as a native package carries
# it) compressed with gzip -n, so equal files give equal bytes.

set(MB_DOC_BUILD ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${MB_DOC_BUILD})

# The licence, each line indented by one space and blank lines as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE mb_license_lines)
set(mb_license "")
foreach(line IN LISTS mb_license_lines)
  if(line STREQUAL "")
    string(APPEND mb_license " .\n")
  else()
    string(APPEND mb_license " ${line}\n")
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE mb_copyright_line REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" mb_copyright_line "${mb_copyright_line}")
file(WRITE ${MB_DOC_BUILD}/copyright.new
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: mornbrake\n"
  "\n"
  "Files: *\n"
  "Copyright: ${mb_copyright_line}\n"
  "License: Expat\n"
  "${mb_license}")
configure_file(${MB_DOC_BUILD}/copyright.new ${MB_DOC_BUILD}/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

set(mb_changelog ${MB_DOC_BUILD}/changelog)
if(MB_GZIP)
  set(mb_changelog ${MB_DOC_BUILD}/changelog.gz)
  add_custom_command(OUTPUT ${mb_changelog}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/changelog ${MB_DOC_BUILD}/changelog
    COMMAND ${MB_GZIP} -9 -n -f ${MB_DOC_BUILD}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
else()
  add_custom_command(OUTPUT ${mb_changelog}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/changelog ${mb_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog
    VERBATIM)
endif()
add_custom_target(mornbrake-changelog ALL DEPENDS ${mb_changelog})

file(GLOB mb_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${MB_DOC_BUILD}/copyright ${mb_changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/songs.md ${PROJECT_SOURCE_DIR}/docs/architecture.md ${mb_pictures}
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/songs/second.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/songs)
