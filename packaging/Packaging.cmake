# The Debian package (cpack, target "package"): the program folder as /opt/qorsetup, the
# launcher /usr/bin/qorsetup that starts the window through pkexec, the menu entry that runs
# it, its icon, the polkit action pkexec asks, and Debian's copyright, changelog and lintian
# overrides. Everything under /usr is component "desktop", left out of a plain
# `cmake --install`: that one lays out the program folder only.
set(QOR_PACKAGE_DIR /opt/qorsetup)
set(QOR_POLKIT_ACTION de.qor.qorsetup)
set(QOR_PACKAGE_MAINTAINER "QOR <qorsetup@qor.de>" CACHE STRING "Maintainer field of the Debian package")
# A build folder from before keeps the former default, a host Debian refuses, in its cache.
if(QOR_PACKAGE_MAINTAINER STREQUAL "QOR <qor@localhost>")
  set_property(CACHE QOR_PACKAGE_MAINTAINER PROPERTY VALUE "QOR <qorsetup@qor.de>")
endif()

set(gen ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorsetup.desktop.in ${gen}/qorsetup.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorsetup.policy.in ${gen}/${QOR_POLKIT_ACTION}.policy @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postinst.in ${gen}/control/postinst @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postrm.in ${gen}/control/postrm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/triggers ${gen}/control/triggers COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorsetup.in ${gen}/qorsetup @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorsetup.1 ${gen}/qorsetup.1 @ONLY)

# The changelog's newest entry names the version being packaged.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^qorsetup \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: ${newest}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
# Debian wants both compressed as far as gzip goes, without a time stamp (-n), so that the
# files are the same from build to build.
foreach(doc_file ${CMAKE_CURRENT_LIST_DIR}/changelog ${gen}/qorsetup.1)
  get_filename_component(doc_name ${doc_file} NAME)
  execute_process(COMMAND gzip -9 -n -c ${doc_file} OUTPUT_FILE ${gen}/${doc_name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(doc /usr/share/doc/qorsetup)
install(PROGRAMS ${gen}/qorsetup DESTINATION /usr/bin COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${gen}/changelog.gz
  DESTINATION ${doc} COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${gen}/qorsetup.1.gz DESTINATION /usr/share/man/man1 COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
  DESTINATION /usr/share/lintian/overrides RENAME qorsetup COMPONENT desktop EXCLUDE_FROM_ALL)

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
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "QOR-Setup legt einmalig die Firebird-Datenbank des QOR-Fotoarchivs
an: Es kopiert die Datenbankvorlage, richtet den Serverbenutzer QOR ein und
füllt auf Wunsch den Schlagwortkatalog. Aufruf über das Menü oder als
qorsetup (mit Administratorrechten über pkexec), ohne Fenster mit
qorsetup --unattended.")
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
# xhost lets the launcher admit root to a display that refuses it (a Wayland session).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server, pkexec, x11-xserver-utils, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${gen}/control/postinst ${gen}/control/postrm ${gen}/control/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
