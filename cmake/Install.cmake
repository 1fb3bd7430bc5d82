# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Ombrelux for every user of the machine. The folders, relative to
# the prefix, are cache variables, so a package can choose Debian's layout
# for games and the install rules of further programs can use the same ones:
#
#   OMBRELUX_INSTALL_BINDIR    launchers (default bin; Debian's games: games)
#   OMBRELUX_INSTALL_GAMEDIR   the programs (default lib/ombrelux;
#                              Debian's games: lib/games/ombrelux)
#   OMBRELUX_INSTALL_SHAREDIR  ImgData/, Sound/ and fonts/, the game's working
#                              folder (default: the same as the programs';
#                              Debian's games: share/games/ombrelux)
#   OMBRELUX_FONT_LINK         fonts/FreeSans.ttf a link to the system's font
#                              instead of a copy (a package that depends on
#                              fonts-freefont-ttf)
#   OMBRELUX_INSTALL_SCORE_FOLDER
#                              make the shared score folder while installing
#                              (a package leaves it to its maintainer scripts)
#
# What goes where:
#
#   <gamedir>/ombrelux           the game
#   <gamedir>/ombrelux-score-folder
#                                makes and repairs the shared score folder
#   <sharedir>/ImgData, Sound, fonts
#   <bindir>/ombrelux            launcher: changes to <sharedir>, starts the game
#   <datadir>/applications/org.ombrelux.Ombrelux.desktop
#   <datadir>/applications/org.ombrelux.OmbreluxUeben.desktop
#                                "Ombrelux Üben": the launcher with --ueben
#   <datadir>/metainfo/org.ombrelux.Ombrelux.metainfo.xml
#   <datadir>/icons/hicolor/64x64/apps/ombrelux.png
#   <mandir>/man6/ombrelux.6     the manual page (German)
#   <datadir>/doc/ombrelux/datenschutz.md
#                                what the game stores about a child, where, who
#                                reads it, how long it is kept, for a school's
#                                data-protection officer (German)
#   <localedir>/<lang>/LC_MESSAGES/ombrelux-report.mo
#                                the report's catalogues (po/CMakeLists.txt)
#   <datadir>/ombrelux/class-server.sql
#                                the class server's tables, roles and functions,
#                                for a school's admin
#   <sbindir>/ombrelux-klassendienst, its systemd unit, sysusers file and
#                                manual page, and the admin tool
#                                ombrelux-verwalten with its manual page
#                                (cmake/InstallService.cmake)
#   <data folder>/Kvimbo/score/  the shared score folder (root:games, 2775, in
#                                Kvimbo/, root:root 0755) with
#                                an empty scores.db (0664); never part of the
#                                install manifest, so uninstalling keeps the scores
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
set(OMBRELUX_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
  "Folder of the launchers, relative to the prefix")
set(OMBRELUX_INSTALL_GAMEDIR "lib/ombrelux" CACHE STRING
  "Folder of the programs, relative to the prefix")
set(OMBRELUX_INSTALL_SHAREDIR "" CACHE STRING
  "Folder of the pictures, sounds and font, relative to the prefix (empty: the programs' folder)")
option(OMBRELUX_FONT_LINK "Install the font as a link to the system's FreeSans.ttf" OFF)
option(OMBRELUX_INSTALL_SCORE_FOLDER "Make the shared score folder while installing" ON)
if(OMBRELUX_INSTALL_SHAREDIR STREQUAL "")
  set(OMBRELUX_INSTALL_SHAREDIR_USED "${OMBRELUX_INSTALL_GAMEDIR}")
else()
  set(OMBRELUX_INSTALL_SHAREDIR_USED "${OMBRELUX_INSTALL_SHAREDIR}")
endif()

set(OMBRELUX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(OMBRELUX_DIST_OUT ${CMAKE_BINARY_DIR}/dist)

# --- the game and everything it loads -----------------------------------------
install(TARGETS ombrelux RUNTIME DESTINATION ${OMBRELUX_INSTALL_GAMEDIR})
install(PROGRAMS ${OMBRELUX_DIST_DIR}/ombrelux-score-folder
  DESTINATION ${OMBRELUX_INSTALL_GAMEDIR})
# The asset folders are made by the build; a trailing slash copies their contents.
set(OMBRELUX_ASSET_PATTERNS PATTERN "*.bmp" PATTERN "*.wav")
if(NOT OMBRELUX_FONT_LINK)
  list(APPEND OMBRELUX_ASSET_PATTERNS PATTERN "*.ttf")
endif()
foreach(folder ImgData Sound fonts)
  install(DIRECTORY ${OMBRELUX_RUN_DIR}/${folder}/
    DESTINATION ${OMBRELUX_INSTALL_SHAREDIR_USED}/${folder}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    FILES_MATCHING ${OMBRELUX_ASSET_PATTERNS})
endforeach()
if(OMBRELUX_FONT_LINK)
  # The same path the build copied the font from.
  install(CODE "
file(CREATE_LINK \"${OMBRELUX_FREESANS}\"
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${OMBRELUX_INSTALL_SHAREDIR_USED}/fonts/FreeSans.ttf\" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES
  \"\${CMAKE_INSTALL_PREFIX}/${OMBRELUX_INSTALL_SHAREDIR_USED}/fonts/FreeSans.ttf\")
")
endif()

# --- menu entry, icon, metainfo -------------------------------------------------
install(FILES ${OMBRELUX_RUN_DIR}/icon/ombrelux.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

configure_file(${OMBRELUX_DIST_DIR}/ombrelux.6.in ${OMBRELUX_DIST_OUT}/ombrelux.6 @ONLY)
install(FILES ${OMBRELUX_DIST_OUT}/ombrelux.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# --- the class server's tables (run by a school's admin with psql) -------------
install(FILES ${OMBRELUX_DIST_DIR}/class-server.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/ombrelux)

# --- for a school's data-protection officer --------------------------------------
# The retention setting /etc/ombrelux/aufbewahrung.conf is the package's
# conffile (debian/ombrelux.install); an install by hand leaves /etc alone.
install(FILES ${CMAKE_SOURCE_DIR}/doc/datenschutz.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ombrelux)

# --- menu entries and metainfo in every language of po/desktop/LINGUAS --------------
# msgfmt merges the translations of po/desktop into a copy of each template,
# the Debian way (gettext's --desktop and --xml modes): Name[tr]=..., and
# <summary xml:lang="tr">... The copies are made while building; the
# launchers' install scripts fill in the paths.
find_program(OMBRELUX_MSGFMT msgfmt)
if(NOT OMBRELUX_MSGFMT)
  message(FATAL_ERROR "msgfmt is missing: the menu entries need the Debian package gettext")
endif()
set(OMBRELUX_DESKTOP_PO ${CMAKE_SOURCE_DIR}/po/desktop)
file(GLOB OMBRELUX_DESKTOP_PO_FILES CONFIGURE_DEPENDS ${OMBRELUX_DESKTOP_PO}/*.po)
set(OMBRELUX_TRANSLATED_DIST)
# ombrelux_translate(MODE TEMPLATE OUTPUT): MODE is --desktop or --xml.
function(ombrelux_translate mode template output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${OMBRELUX_MSGFMT} ${mode} --template=${template} -d ${OMBRELUX_DESKTOP_PO} -o ${output}
    DEPENDS ${template} ${OMBRELUX_DESKTOP_PO_FILES} ${OMBRELUX_DESKTOP_PO}/LINGUAS
    COMMENT "Translating ${output}"
    VERBATIM)
  set(OMBRELUX_TRANSLATED_DIST ${OMBRELUX_TRANSLATED_DIST} ${output} PARENT_SCOPE)
endfunction()
foreach(entry ombrelux ombrelux-ueben ombrelux-report)
  ombrelux_translate(--desktop ${OMBRELUX_DIST_DIR}/${entry}.desktop.in ${OMBRELUX_DIST_OUT}/${entry}.desktop.in)
endforeach()
# msgfmt finds the metainfo's rules by the file's name (*.metainfo.xml).
configure_file(${OMBRELUX_DIST_DIR}/ombrelux.metainfo.xml.in
  ${OMBRELUX_DIST_OUT}/template/${OMBRELUX_APP_ID}.metainfo.xml @ONLY)
ombrelux_translate(--xml ${OMBRELUX_DIST_OUT}/template/${OMBRELUX_APP_ID}.metainfo.xml
  ${OMBRELUX_DIST_OUT}/${OMBRELUX_APP_ID}.metainfo.xml)
add_custom_target(ombrelux_translated_dist ALL DEPENDS ${OMBRELUX_TRANSLATED_DIST})
install(FILES ${OMBRELUX_DIST_OUT}/${OMBRELUX_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ombrelux_install_launcher(PROGRAM DESKTOP_TEMPLATE DESKTOP_ID): a launcher
# <bindir>/PROGRAM that starts <gamedir>/PROGRAM in <sharedir>, and the menu
# entry <datadir>/applications/DESKTOP_ID.desktop made from DESKTOP_TEMPLATE
# (which uses @OMBRELUX_DESKTOP_EXEC@ and @OMBRELUX_DESKTOP_PATH@).
# dist/install-launcher.cmake writes both while installing, with the paths of
# the prefix the install really goes to. Every program of the game installs
# its launcher this way.
function(ombrelux_install_launcher program desktop_template desktop_id)
  install(CODE "
set(OMBRELUX_DIST_DIR \"${OMBRELUX_DIST_DIR}\")
set(OMBRELUX_DIST_OUT \"${OMBRELUX_DIST_OUT}/install\")
set(OMBRELUX_PROGRAM \"${program}\")
set(OMBRELUX_DESKTOP_IN \"${desktop_template}\")
set(OMBRELUX_DESKTOP_ID \"${desktop_id}\")
set(OMBRELUX_BINDIR \"${OMBRELUX_INSTALL_BINDIR}\")
set(OMBRELUX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(OMBRELUX_GAMEDIR \"${OMBRELUX_INSTALL_GAMEDIR}\")
set(OMBRELUX_SHAREDIR \"${OMBRELUX_INSTALL_SHAREDIR_USED}\")
include(\"${OMBRELUX_DIST_DIR}/install-launcher.cmake\")
")
endfunction()
ombrelux_install_launcher(ombrelux ${OMBRELUX_DIST_OUT}/ombrelux.desktop.in ${OMBRELUX_APP_ID})
# The practice mode's menu entry: the same launcher, with --ueben.
ombrelux_install_launcher(ombrelux ${OMBRELUX_DIST_OUT}/ombrelux-ueben.desktop.in ${OMBRELUX_APP_ID}Ueben)

# --- the shared score folder -----------------------------------------------------
if(OMBRELUX_INSTALL_SCORE_FOLDER)
  install(CODE "
set(OMBRELUX_DATA_DIR \"${OMBRELUX_DATA_DIR}\")
set(OMBRELUX_DIST_DIR \"${OMBRELUX_DIST_DIR}\")
include(\"${OMBRELUX_DIST_DIR}/prepare-score-folder.cmake\")
")
endif()

# --- uninstall: removes what the last install listed, never the scores ------------
configure_file(${OMBRELUX_DIST_DIR}/uninstall.cmake.in
  ${OMBRELUX_DIST_OUT}/uninstall.cmake @ONLY)
if(NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -P ${OMBRELUX_DIST_OUT}/uninstall.cmake
    COMMENT "Removing the installed files of Ombrelux (the scores stay)"
    VERBATIM)
endif()

# --- the Lernstand report beside the game ------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/InstallReport.cmake)

# --- the class service of a school machine ---------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/InstallService.cmake)

# --- the daily retention run beside it ------------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/InstallRetention.cmake)
