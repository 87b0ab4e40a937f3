# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` installs, below /usr (the DEB generator's own prefix).
# Its Depends are found by dpkg-shlibdeps (from dpkg-dev; CPack also runs
# `file`) from the libraries the programs are linked with.

set(CPACK_PACKAGE_NAME mornbrake)
set(CPACK_PACKAGE_VENDOR "mornbrake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time audiovisual demo, with a tool for its parts")
set(CPACK_PACKAGE_DESCRIPTION
  "mornbrake takes the screen at 640x480 in 256 fire colours and plays its title: \
a field of blurred noise that shakes from frame to frame, with the word mornbrake \
darkened into it, sweeping along a sine path. Any key ends it.\n\
mornbrake-tool writes the title's frames as PNG files, draws the spinning sphere \
the demo carries, renders its synthesizer's song to WAV or FLAC, reads and writes \
songs as text, and plays the title and the sphere with the music.\n\
The synthesizer is also an LV2 instrument (lib/lv2/mornbrake.lv2) for DAWs such \
as Ardour, and songs convert to and from MIDI files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(MORNBRAKE_PACKAGE_MAINTAINER "mornbrake developers <mornbrake@localhost>"
  CACHE STRING "Maintainer named in the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORNBRAKE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A source package of the tree without builds or Git's own files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/out/" "\\\\.pcm$")

include(CPack)
