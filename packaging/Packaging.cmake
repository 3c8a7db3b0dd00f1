# The Debian package (cpack, target "package"): the program folder as /opt/qorsetup, a menu
# entry that starts it through pkexec, its icon and the polkit action pkexec asks.
# The menu files are component "desktop", left out of a plain `cmake --install`: that one
# lays out the program folder only and writes nothing under /usr.
set(QOR_PACKAGE_DIR /opt/qorsetup)
set(QOR_POLKIT_ACTION de.qor.qorsetup)
set(QOR_PACKAGE_MAINTAINER "QOR <qor@localhost>" CACHE STRING "Maintainer field of the Debian package")

set(gen ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorsetup.desktop.in ${gen}/qorsetup.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorsetup.policy.in ${gen}/${QOR_POLKIT_ACTION}.policy @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postinst.in ${gen}/control/postinst @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postrm.in ${gen}/control/postrm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/triggers ${gen}/control/triggers COPYONLY)

install(FILES ${gen}/qorsetup.desktop
  DESTINATION /usr/share/applications COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qorsetup.svg
  DESTINATION /usr/share/icons/hicolor/scalable/apps COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${gen}/${QOR_POLKIT_ACTION}.policy
  DESTINATION /usr/share/polkit-1/actions COMPONENT desktop EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorsetup)
set(CPACK_PACKAGE_VENDOR QOR)
set(CPACK_PACKAGE_CONTACT "${QOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Einrichtung der Datenbank des QOR-Fotoarchivs")
set(CPACK_PACKAGE_DESCRIPTION "QOR-Setup legt einmalig die Firebird-Datenbank des QOR-Fotoarchivs an:
Es kopiert die Datenbankvorlage, richtet den Serverbenutzer QOR ein und füllt auf Wunsch
den Schlagwortkatalog. Aufruf über das Menü (mit Administratorrechten über pkexec) oder
ohne Fenster mit --unattended.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QOR_PACKAGE_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
# One package of both components.
set(CPACK_COMPONENTS_ALL program desktop)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries come from dpkg-shlibdeps; the Firebird client is opened with dlopen, out
# of its sight. The server may come after this package (postinst waits for it); the window's
# layout is drawn for Liberation Sans, but the run without a window needs no fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2 (>= 3.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server, pkexec, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${gen}/control/postinst ${gen}/control/postrm ${gen}/control/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
