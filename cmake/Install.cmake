# Where `cmake --install` puts Tarno, and the Debian package `make package`
# builds from the same rules (CPack). The launcher finds the program relative
# to itself (TARNO_PROGRAM_DIR_FROM_BIN, in BuildSettings.h) and the program
# finds its plugin beside itself, so the build tree and any prefix work alike.

set(TARNO_APP_ID org.example.tarno)
# Packing installs what is built; `make package` builds first, the package
# test depends on what it packs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# Two packages: tarno, and tarno-web with the recommendation window's plugin,
# which alone needs the web engine. The window is off unless an address is
# set, so tarno only suggests it.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tarno)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tarno RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarno_app RUNTIME DESTINATION ${TARNO_PROGRAM_INSTALL_DIR})
if(TARNO_HAVE_WEB_PLUGIN)
  install(TARGETS tarno_web_plugin LIBRARY DESTINATION ${TARNO_PROGRAM_INSTALL_DIR} COMPONENT web)
endif()

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
# The release date is the date of the last commit (or SOURCE_DATE_EPOCH, for
# a reproducible build from a tarball), never a date written by hand; the
# build's own date only where neither is known.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TARNO_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE TARNO_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit configures again, so the date follows it.
    if(git_dir AND EXISTS ${git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
    endif()
  endif()
endif()
if(TARNO_RELEASE_EPOCH MATCHES "^[0-9]+$")
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${TARNO_RELEASE_EPOCH}) # what string(TIMESTAMP) reads
  string(TIMESTAMP TARNO_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP TARNO_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
else()
  string(TIMESTAMP TARNO_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP TARNO_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${packaging}/${TARNO_APP_ID}.metainfo.xml ${generated}/${TARNO_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging}/copyright ${generated}/copyright @ONLY)

install(FILES ${packaging}/${TARNO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${TARNO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/${size}x${size}/tarno.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TARNO_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/tarno.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TARNO_APP_ID}.svg)
install(FILES ${generated}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarno)
install(FILES ${generated}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarno-web COMPONENT web)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarno)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tarno)
if(TARNO_HAVE_WEB_PLUGIN)
  list(APPEND CPACK_COMPONENTS_ALL web)
endif()
set(CPACK_DEBIAN_TARNO_PACKAGE_NAME tarno)
set(CPACK_DEBIAN_WEB_PACKAGE_NAME tarno-web)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tarno developers <tarno@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarno developers <tarno@example.org>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TARNO_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_WEB_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARNO_SITE_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program runs besides the libraries it links: pactl makes the
# virtual device; the platform plugin shows the windows; Qt's translations
# put the standard dialogs in Chinese.
set(CPACK_DEBIAN_TARNO_PACKAGE_DEPENDS "pulseaudio-utils, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_TARNO_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_TARNO_PACKAGE_SUGGESTS "tarno-web")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one synopsis in
# front of both packages' texts, which carry their own.
set(CPACK_DEBIAN_TARNO_DESCRIPTION "voice-pack player: clips into a virtual microphone
Tarno is a soundboard for games and voice chat. It keeps a list of short
MP3 and WAV clips, plays them by global hotkeys into a virtual microphone
that voice-chat programs take as their input, and lets a desktop shortcut
play a clip in the running program (tarno --play NAME).")
set(CPACK_DEBIAN_WEB_DESCRIPTION "recommendation window for the Tarno voice-pack player
The web page window of Tarno, shown only when a recommendation address is
set. It is built on QtWebEngine, which this package brings in; Tarno runs
without it.")

# Debian wants the changelog compressed, reproducibly. The release is added
# to the version once, by CPack: version 2.1-1, file tarno_2.1-1_amd64.deb.
set(TARNO_CHANGELOG_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "tarno (= ${TARNO_CHANGELOG_VERSION})")
configure_file(${packaging}/changelog.Debian ${generated}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.Debian.gz
                   COMMAND gzip -9nkf ${generated}/changelog.Debian
                   DEPENDS ${generated}/changelog.Debian)
add_custom_target(tarno_changelog ALL DEPENDS ${generated}/changelog.Debian.gz)
install(FILES ${generated}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarno)
install(FILES ${generated}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarno-web COMPONENT web)

include(CPack)
