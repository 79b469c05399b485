# Installing the game, and the .deb made from the same rules.
include(GNUInstallDirs)

# The real program lives out of PATH; the `korva` on PATH is a launcher that starts it from the
# glyph files' folder, wherever the prefix was put.
set(KORVA_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/korva)
set(KORVA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/korva)
file(RELATIVE_PATH KORVA_BIN_TO_DATA /${CMAKE_INSTALL_BINDIR} /${KORVA_DATA_DIR})
file(RELATIVE_PATH KORVA_BIN_TO_GAME /${CMAKE_INSTALL_BINDIR} /${KORVA_GAME_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/korva-launcher.sh.in
               ${PROJECT_BINARY_DIR}/korva-launcher @ONLY)

install(TARGETS korva RUNTIME DESTINATION ${KORVA_GAME_DIR})
install(PROGRAMS ${PROJECT_BINARY_DIR}/korva-launcher DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME korva)
foreach(digit RANGE 9)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/d${digit}.dat DESTINATION ${KORVA_DATA_DIR})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korva.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korva.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VENDOR "Korva developers")
set(CPACK_PACKAGE_CONTACT "Korva developers <dev@korva.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Four-player arcade trail game for one screen and one keyboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Four riders leave deadly trails across an arena in oblique view; the last one standing wins the round. Unclaimed riders are flown by the computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Worked out from the program's own links (libc, libstdc++, the SDL2 runtime).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
