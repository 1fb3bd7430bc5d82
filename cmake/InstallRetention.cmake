# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the daily retention run beside the class service (see
# doc/verwalten.md), with the tool it runs:
#
#   <unitdir>/ombrelux-aufbewahrung.timer    once a day (enabled by the package)
#   <unitdir>/ombrelux-aufbewahrung.service  "ombrelux-verwalten aufbewahrung --local"
#                                            as the class service's user, on
#                                            the machine's score file, without
#                                            network
#
# The service's ExecStart= names <OMBRELUX_INSTALL_VERWALTENDIR>/ombrelux-verwalten
# (default: the class service's folder) for the prefix the install really
# goes to; it is written while installing. DESTDIR is honoured. The
# retention setting /etc/ombrelux/aufbewahrung.conf is the package's
# conffile (debian/ombrelux.install); an install by hand leaves /etc alone.

set(OMBRELUX_INSTALL_VERWALTENDIR "${OMBRELUX_INSTALL_SBINDIR}" CACHE STRING
  "Folder of ombrelux-verwalten, relative to the prefix or absolute")

install(CODE "
set(OMBRELUX_DIST_DIR \"${CMAKE_SOURCE_DIR}/dist\")
set(OMBRELUX_DIST_OUT \"${CMAKE_BINARY_DIR}/dist/install\")
set(OMBRELUX_UNITDIR \"${OMBRELUX_INSTALL_UNITDIR}\")
set(OMBRELUX_VERWALTEN_DIR \"${OMBRELUX_INSTALL_VERWALTENDIR}\")
set(OMBRELUX_DATA_DIR \"${OMBRELUX_DATA_DIR}\")
set(OMBRELUX_SERVICE_USER \"${OMBRELUX_SERVICE_USER}\")
include(\"${CMAKE_SOURCE_DIR}/dist/install-retention.cmake\")
")
