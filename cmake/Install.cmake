# Where `cmake --install` puts Tarno, and the Debian package `make package`
# builds from the same rules (CPack). The launcher finds the program relative
# to itself (TARNO_PROGRAM_DIR_FROM_BIN, in BuildSettings.h) and the program
# finds its plugin beside itself, so the build tree and any prefix work alike.

set(TARNO_APP_ID org.example.tarno)
# Packing installs what is built; `make package` builds first, the package
# test depends on what it packs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tarno RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarno_app RUNTIME DESTINATION ${TARNO_PROGRAM_INSTALL_DIR})
if(TARNO_HAVE_WEB_PLUGIN)
  install(TARGETS tarno_web_plugin LIBRARY DESTINATION ${TARNO_PROGRAM_INSTALL_DIR})
endif()

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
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

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarno)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tarno developers <tarno@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarno developers <tarno@example.org>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARNO_SITE_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program runs besides the libraries it links: pactl makes the
# virtual device; the platform plugin shows the windows; Qt's translations
# put the standard dialogs in Chinese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pulseaudio-utils, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice-pack player: clips into a virtual microphone")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarno is a soundboard for games and voice chat. It keeps a list of short
MP3 and WAV clips, plays them by global hotkeys into a virtual microphone
that voice-chat programs take as their input, and lets a desktop shortcut
play a clip in the running program (tarno --play NAME).")

# Debian wants the changelog compressed, reproducibly.
set(TARNO_CHANGELOG_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_VERSION ${TARNO_CHANGELOG_VERSION})
configure_file(${packaging}/changelog.Debian ${generated}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.Debian.gz
                   COMMAND gzip -9nkf ${generated}/changelog.Debian
                   DEPENDS ${generated}/changelog.Debian)
add_custom_target(tarno_changelog ALL DEPENDS ${generated}/changelog.Debian.gz)
install(FILES ${generated}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarno)

include(CPack)
