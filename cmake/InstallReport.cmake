# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the Lernstand report beside the game (install component "report"):
#
#   <bindir>/ombrelux-report      the program itself (in the launcher folder,
#                                 OMBRELUX_INSTALL_BINDIR: games/ in Debian's
#                                 layout); it needs no working folder and reads
#                                 the game's shared scores.db read-only
#   <mandir>/man6/ombrelux-report.6  its manual page, in German
#   <datadir>/applications/org.ombrelux.OmbreluxReport.desktop
#                                 the menu entry "Ombrelux Lernstand" (Education),
#                                 with the game's icon, in every language of
#                                 po/desktop (translated by cmake/Install.cmake)
#   <localedir>/<lang>/LC_MESSAGES/ombrelux-report.mo
#                                 the catalogues (po/CMakeLists.txt)
#
# The desktop entry is written while installing, so that a prefix given to
# "cmake --install --prefix" ends up in its Exec= line. DESTDIR is honoured.

include(GNUInstallDirs)

# Included at the end of cmake/Install.cmake, which sets the launcher folder;
# on its own, the usual bin/.
if(NOT DEFINED OMBRELUX_INSTALL_BINDIR)
  set(OMBRELUX_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}")
endif()

set(OMBRELUX_REPORT_ID "org.ombrelux.OmbreluxReport")

install(TARGETS ombrelux-report
  RUNTIME DESTINATION ${OMBRELUX_INSTALL_BINDIR}
  COMPONENT report)

configure_file(${CMAKE_SOURCE_DIR}/dist/ombrelux-report.6.in
  ${CMAKE_BINARY_DIR}/dist/ombrelux-report.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/ombrelux-report.6
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT report)

install(CODE "
set(OMBRELUX_DIST_DIR \"${CMAKE_SOURCE_DIR}/dist\")
set(OMBRELUX_DIST_OUT \"${CMAKE_BINARY_DIR}/dist/install\")
set(OMBRELUX_REPORT_ID \"${OMBRELUX_REPORT_ID}\")
set(OMBRELUX_REPORT_DESKTOP_IN \"${CMAKE_BINARY_DIR}/dist/ombrelux-report.desktop.in\")
set(OMBRELUX_BINDIR \"${OMBRELUX_INSTALL_BINDIR}\")
set(OMBRELUX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
include(\"${CMAKE_SOURCE_DIR}/dist/install-report-entry.cmake\")
" COMPONENT report)
