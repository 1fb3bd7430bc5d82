# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Ombrelux for every user of the machine.
#
#   <prefix>/lib/ombrelux/         the game with ImgData/, Sound/ and fonts/
#                                  beside it (it reads them from its working folder)
#   <prefix>/bin/ombrelux          launcher: changes to that folder, starts the game
#   <prefix>/share/applications/org.ombrelux.Ombrelux.desktop
#   <prefix>/share/metainfo/org.ombrelux.Ombrelux.metainfo.xml
#   <prefix>/share/icons/hicolor/64x64/apps/ombrelux.png
#   <data folder>/Kvimbo/score/    the shared score folder (root:games, 2775) with
#                                  an empty scores.db (0664); never part of the
#                                  install manifest, so uninstalling keeps the scores
#
# The launcher and the desktop entry are written while installing, so that a
# prefix given to "cmake --install --prefix" ends up in them. DESTDIR is
# honoured throughout.

# Without the asset build there is nothing the game could run from.
if(NOT TARGET ombrelux_assets)
  message(STATUS "Install rules are off: they need the pictures and sounds (OMBRELUX_ASSETS)")
  return()
endif()

include(GNUInstallDirs)

set(OMBRELUX_APP_ID "org.ombrelux.Ombrelux")
set(OMBRELUX_RELEASE_DATE "2026-12-15")
set(OMBRELUX_INSTALL_GAMEDIR "lib/ombrelux" CACHE STRING
  "Folder of the game and its pictures, sounds and font, relative to the prefix")

set(OMBRELUX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(OMBRELUX_DIST_OUT ${CMAKE_BINARY_DIR}/dist)

# --- the game and everything it loads -----------------------------------------
install(TARGETS ombrelux RUNTIME DESTINATION ${OMBRELUX_INSTALL_GAMEDIR})
# The asset folders are made by the build; a trailing slash copies their contents.
foreach(folder ImgData Sound fonts)
  install(DIRECTORY ${OMBRELUX_RUN_DIR}/${folder}/
    DESTINATION ${OMBRELUX_INSTALL_GAMEDIR}/${folder}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    FILES_MATCHING PATTERN "*.bmp" PATTERN "*.wav" PATTERN "*.ttf")
endforeach()

# --- menu entry, icon, metainfo -------------------------------------------------
install(FILES ${OMBRELUX_RUN_DIR}/icon/ombrelux.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

configure_file(${OMBRELUX_DIST_DIR}/ombrelux.metainfo.xml.in
  ${OMBRELUX_DIST_OUT}/${OMBRELUX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${OMBRELUX_DIST_OUT}/${OMBRELUX_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Launcher and desktop entry: dist/install-launcher.cmake fills in the paths of
# the prefix the install really goes to.
install(CODE "
set(OMBRELUX_DIST_DIR \"${OMBRELUX_DIST_DIR}\")
set(OMBRELUX_DIST_OUT \"${OMBRELUX_DIST_OUT}/install\")
set(OMBRELUX_APP_ID \"${OMBRELUX_APP_ID}\")
set(OMBRELUX_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(OMBRELUX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(OMBRELUX_GAMEDIR \"${OMBRELUX_INSTALL_GAMEDIR}\")
include(\"${OMBRELUX_DIST_DIR}/install-launcher.cmake\")
")

# --- the shared score folder -----------------------------------------------------
install(CODE "
set(OMBRELUX_DATA_DIR \"${OMBRELUX_DATA_DIR}\")
include(\"${OMBRELUX_DIST_DIR}/prepare-score-folder.cmake\")
")

# --- uninstall: removes what the last install listed, never the scores ------------
configure_file(${OMBRELUX_DIST_DIR}/uninstall.cmake.in
  ${OMBRELUX_DIST_OUT}/uninstall.cmake @ONLY)
if(NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -P ${OMBRELUX_DIST_OUT}/uninstall.cmake
    COMMENT "Removing the installed files of Ombrelux (the scores stay)"
    VERBATIM)
endif()
