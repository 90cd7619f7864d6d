# Installation (cmake --install, GNU directory layout) and the Debian package
# (cpack, scripts/package). Included at the end of the root CMakeLists.txt,
# after every folder has defined its targets.
include(GNUInstallDirs)

# The three executables.
install(TARGETS duradez duradez-sim duradez-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop integration: the menu entry and the icon in the hicolor theme, one
# picture per size so that no desktop has to scale.
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/duradez.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres list: summary, description, screenshot, the desktop entry it launches.
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/duradez.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/duradez-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME duradez.png)
endforeach()

# Manual pages, compressed as Debian keeps them (-n: no name or time stamp, so
# that the same page gives the same bytes).
find_program(DURADEZ_GZIP gzip REQUIRED)
set(DURADEZ_MAN_PAGES)
foreach(page duradez duradez-ctl duradez-sim)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${DURADEZ_GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}.1"
    VERBATIM)
  list(APPEND DURADEZ_MAN_PAGES ${compressed})
endforeach()
add_custom_target(duradez_man ALL DEPENDS ${DURADEZ_MAN_PAGES})
install(FILES ${DURADEZ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/deployment.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/duradez)
# For administrators (docs/deployment.md): the entry that starts the panel at
# every user's log-in once copied to /etc/xdg/autostart/duradez.desktop.
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/duradez-autostart.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/duradez/examples RENAME duradez.desktop)

# The Debian package: duradez_VERSION_ARCH.deb. dpkg-shlibdeps finds the
# libraries the executables link (Qt 6, libpng, zlib, the C++ runtime); the
# rest are what Qt loads at run time: the platform plugins that show a window
# (xcb, wayland), and the fonts that stand in for the panel's designed ones.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duradez)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Duradez developers")
set(CPACK_PACKAGE_CONTACT "Duradez developers <dev@duradez.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "room panel for a Rured building automation controller")
set(CPACK_PACKAGE_DESCRIPTION
    "Duradez shows the room of one Rured controller in a small window that lives in
the system tray: four lights with dimmers, four blinds, temperatures and
humidity, the thermostat, the fan coil, a presence timer and the door opener.
It talks to the controller over UDP (Rizar protocol, port 8442).
The package also holds duradez-ctl, a terminal client that lists the
controller's variables and checks the panel's settings, and duradez-sim, a
simulated controller with a demo room (duradez --demo).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2, fonts-dejavu-core")
# Qt's own words (standard buttons, the help's "Options:") in the panel's languages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
