# Installing the game, and the .deb made from the same rules.
include(GNUInstallDirs)

# The program goes straight onto PATH; its data goes where the game looks for it. Distributions
# keep games apart: the program in games/, the data in share/games/.
if(KORVA_INSTALL_AS_GAME)
  set(KORVA_PROGRAM_DIR games)
  set(KORVA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/games/korva)
else()
  set(KORVA_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(KORVA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/korva)
endif()
# The game finds its data from its own folder, so an install moved to another prefix (a
# throwaway one, or the package's /usr) still works; the configured place is searched too.
if(IS_ABSOLUTE ${KORVA_DATA_DIR})
  # Data placed outside the prefix stays there wherever the program goes.
  set(KORVA_PROGRAM_TO_DATA "")
  set(KORVA_FULL_DATA_DIR ${KORVA_DATA_DIR})
else()
  file(RELATIVE_PATH KORVA_PROGRAM_TO_DATA /${KORVA_PROGRAM_DIR} /${KORVA_DATA_DIR})
  set(KORVA_FULL_DATA_DIR ${CMAKE_INSTALL_PREFIX}/${KORVA_DATA_DIR})
endif()
target_compile_definitions(korva_app PRIVATE
  KORVA_DATA_FROM_PROGRAM="${KORVA_PROGRAM_TO_DATA}" KORVA_DATA_FOLDER="${KORVA_FULL_DATA_DIR}")

# The manual page, compressed as manual pages are installed.
find_program(KORVA_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/korva.6.gz
  COMMAND ${KORVA_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/korva.6 > korva.6.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/korva.6
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
add_custom_target(korva_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/korva.6.gz)

install(TARGETS korva RUNTIME DESTINATION ${KORVA_PROGRAM_DIR})
foreach(digit RANGE 9)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/d${digit}.dat DESTINATION ${KORVA_DATA_DIR})
endforeach()
# The page is built apart, with emscripten (scripts/web); given its folder, the install puts it
# in web/ beside the data, where a host finds it and serves it to browsers.
set(KORVA_WEB_SITE "" CACHE PATH "The page's built folder (build-web/site) to install as web/")
if(KORVA_WEB_SITE)
  if(NOT EXISTS ${KORVA_WEB_SITE}/index.html)
    message(FATAL_ERROR "KORVA_WEB_SITE ${KORVA_WEB_SITE} holds no index.html: build the page first")
  endif()
  install(DIRECTORY ${KORVA_WEB_SITE}/ DESTINATION ${KORVA_DATA_DIR}/web)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korva.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Software centres link to the project and show its screenshots, once it has a public home:
# the home page, its issue tracker, and the web folder that serves the repository's docs/.
set(KORVA_HOMEPAGE_URL "" CACHE STRING "The project's home page, for the AppStream metainfo")
set(KORVA_BUGTRACKER_URL "" CACHE STRING "The project's issue tracker, for the AppStream metainfo")
set(KORVA_SCREENSHOTS_URL "" CACHE STRING
    "Web address of the repository's docs/ folder, for the AppStream screenshots")
set(KORVA_METAINFO_LINKS "")
if(KORVA_HOMEPAGE_URL)
  string(APPEND KORVA_METAINFO_LINKS "  <url type=\"homepage\">${KORVA_HOMEPAGE_URL}</url>\n")
endif()
if(KORVA_BUGTRACKER_URL)
  string(APPEND KORVA_METAINFO_LINKS "  <url type=\"bugtracker\">${KORVA_BUGTRACKER_URL}</url>\n")
endif()
if(KORVA_SCREENSHOTS_URL)
  string(APPEND KORVA_METAINFO_LINKS "  <screenshots>
    <screenshot type=\"default\">
      <caption>The title screen with the riders' keys</caption>
      <image>${KORVA_SCREENSHOTS_URL}/title.png</image>
    </screenshot>
    <screenshot>
      <caption>A round in progress</caption>
      <image>${KORVA_SCREENSHOTS_URL}/round.png</image>
    </screenshot>
  </screenshots>\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/korva.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/korva.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korva.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korva.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/korva-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME korva.png)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/korva.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The session server as a service (off until enabled), its options in one environment file.
# The unit names the program where the package puts it.
set(KORVA_INSTALLED_PROGRAM ${CMAKE_INSTALL_PREFIX}/${KORVA_PROGRAM_DIR}/korva)
set(KORVA_SERVER_OPTIONS_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/korva-server)
configure_file(${PROJECT_SOURCE_DIR}/packaging/korva-server.service.in
               ${PROJECT_BINARY_DIR}/korva-server.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korva-server.service DESTINATION lib/systemd/system)
# Under /usr the options go to /etc, as a package's do; under any other prefix, to its etc/.
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "/etc")
  set(korva_options_folder /etc/default)
else()
  set(korva_options_folder ${CMAKE_INSTALL_SYSCONFDIR}/default)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korva-server.default
        DESTINATION ${korva_options_folder} RENAME korva-server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/replay-format.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A package's maintainer is whoever builds it, named the way Debian's tools take it; the
# project has no address of its own to put there. Without one no package can be made, and
# the package's changelog, which is signed with the same name, is not installed.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(korva_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(korva_default_maintainer "")
endif()
set(KORVA_PACKAGE_MAINTAINER "${korva_default_maintainer}" CACHE STRING
    "The .deb's maintainer, \"Name <address>\" (default: $DEBFULLNAME <$DEBEMAIL>)")
if(KORVA_PACKAGE_MAINTAINER)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog
                 @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${KORVA_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/changelog > changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
  add_custom_target(korva_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VENDOR "Korva developers")
set(CPACK_PACKAGE_CONTACT "${KORVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four-player arcade trail game for one keyboard")
# CPack puts the summary first and turns each line below into a line of the long description,
# an empty line into a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "Four riders, blue, green, red and yellow, race across an arena drawn in
oblique view, each leaving a trail with a wall beneath it. Running into any
trail, one's own included, or into the arena's wall tops puts a rider out of
the round; the last one riding wins it and a bonus of 500 points.

Every round starts with the computer steering all four riders, and anyone
can take a rider over at any moment by pressing one of its four keys, so up
to four people share one keyboard. Game controllers steer riders too. Scores,
wins and who ran into whom add up over the rounds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Worked out from the program's own links (libc, libstdc++, the SDL2 runtime).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The server's options are the administrator's: an upgrade keeps them.
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "/etc")
  file(WRITE ${PROJECT_BINARY_DIR}/conffiles "${KORVA_SERVER_OPTIONS_FILE}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/conffiles)
endif()
include(CPack)
