# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the Lernstand report beside the game (install component "report"):
#
#   <bindir>/ombrelux-report      the program itself; it needs no working folder
#                                 and reads the game's shared scores.db read-only
#   <datadir>/applications/org.ombrelux.OmbreluxReport.desktop
#                                 the menu entry "Ombrelux Lernstand" (Education),
#                                 with the game's icon
#
# The desktop entry is written while installing, so that a prefix given to
# "cmake --install --prefix" ends up in its Exec= line. DESTDIR is honoured.

include(GNUInstallDirs)

set(OMBRELUX_REPORT_ID "org.ombrelux.OmbreluxReport")

install(TARGETS ombrelux-report
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT report)

install(CODE "
set(OMBRELUX_DIST_DIR \"${CMAKE_SOURCE_DIR}/dist\")
set(OMBRELUX_DIST_OUT \"${CMAKE_BINARY_DIR}/dist/install\")
set(OMBRELUX_REPORT_ID \"${OMBRELUX_REPORT_ID}\")
set(OMBRELUX_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(OMBRELUX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
include(\"${CMAKE_SOURCE_DIR}/dist/install-report-entry.cmake\")
" COMPONENT report)
