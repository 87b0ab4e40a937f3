# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs, below /usr (the DEB generator's own prefix).
# Its Depends are found by dpkg-shlibdeps (from dpkg-dev; CPack also runs
# `file`) from the libraries the programs are linked with. Its copyright
# file and changelog come from cmake/documents.cmake; the programs are built
# with Debian's hardening flags (cmake/hardening.cmake) and stripped, their
# .comment section removed as Debian's own stripping does.

set(CPACK_PACKAGE_NAME mornbrake)
set(CPACK_PACKAGE_VENDOR "mornbrake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time audiovisual demo, with a tool for its parts")
# The extended description: lines of at most 80 characters, as Debian's
# checker wants them (CPack keeps the line breaks given here).
set(CPACK_PACKAGE_DESCRIPTION "\
mornbrake takes the screen at 640x480 in 256 fire colours and plays its\n\
title: a field of blurred noise that shakes from frame to frame, with the\n\
word mornbrake darkened into it, sweeping along a sine path. Any key ends it.\n\
.\n\
mornbrake-tool writes the title's frames and the spinning sphere the demo\n\
carries as PNG files, renders its synthesizer's song to WAV, FLAC or Ogg\n\
Vorbis, reads and writes songs as text, plays the title and the sphere with\n\
the music, and captures that cut as an H.264 and AAC or a lossless FFV1 and\n\
FLAC video.\n\
.\n\
The synthesizer is also an LV2 instrument (lib/lv2/mornbrake.lv2) for DAWs\n\
such as Ardour, and songs convert to and from MIDI files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(MORNBRAKE_PACKAGE_MAINTAINER "The mornbrake developers <mornbrake@users.noreply.github.com>"
  CACHE STRING "Maintainer named in the Debian package")
# An address on localhost is none: a build configured with the old default
# takes the new one.
if(MORNBRAKE_PACKAGE_MAINTAINER MATCHES "@localhost>$")
  set(MORNBRAKE_PACKAGE_MAINTAINER "The mornbrake developers <mornbrake@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian package" FORCE)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORNBRAKE_PACKAGE_MAINTAINER}")
# The demo is a picture with sound, and the tool makes pictures, sound and
# video of it.
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A source package of the tree without builds or Git's own files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/out/" "\\\\.pcm$")

include(CPack)
