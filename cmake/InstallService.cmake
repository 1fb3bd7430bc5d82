# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the class service beside the game (see "Im Klassenzimmer" in
# doc/klassenserver.md):
#
#   <sbindir>/ombrelux-klassendienst   the program (OMBRELUX_INSTALL_SBINDIR,
#                                      default sbin)
#   <unitdir>/ombrelux-klassendienst.service and .socket
#                                      its systemd units, idle until
#                                      /etc/ombrelux/klassendienst.conf exists
#                                      (OMBRELUX_INSTALL_UNITDIR, default
#                                      lib/systemd/system; Debian's:
#                                      /lib/systemd/system)
#   <sysusersdir>/ombrelux.conf        its system user _ombrelux in the group
#                                      games (OMBRELUX_INSTALL_SYSUSERSDIR,
#                                      default lib/sysusers.d)
#   <tmpfilesdir>/ombrelux.conf        its state folder
#                                      /var/lib/ombrelux-klassendienst
#                                      (OMBRELUX_INSTALL_TMPFILESDIR, default
#                                      lib/tmpfiles.d)
#   <mandir>/man8/ombrelux-klassendienst.8
#                                      its manual page, in German
#   <sbindir>/ombrelux-verwalten       the admin tool (access copy, deletion,
#                                      retention period), and
#   <mandir>/man8/ombrelux-verwalten.8 its manual page
#
# The unit is written while installing, so that a prefix given to
# "cmake --install --prefix" ends up in its ExecStart=. DESTDIR is honoured.
# The folder /etc/ombrelux for the credentials is the admin's (or the
# package's maintainer scripts') to make.

include(GNUInstallDirs)

set(OMBRELUX_INSTALL_SBINDIR "${CMAKE_INSTALL_SBINDIR}" CACHE STRING
  "Folder of the class service's program, relative to the prefix")
set(OMBRELUX_INSTALL_UNITDIR "lib/systemd/system" CACHE STRING
  "Folder of the systemd unit, relative to the prefix or absolute")
set(OMBRELUX_INSTALL_SYSUSERSDIR "lib/sysusers.d" CACHE STRING
  "Folder of the sysusers file, relative to the prefix or absolute")
set(OMBRELUX_INSTALL_TMPFILESDIR "lib/tmpfiles.d" CACHE STRING
  "Folder of the tmpfiles.d file that makes the service's state folder, relative to the prefix or absolute")
set(OMBRELUX_SERVICE_USER "_ombrelux")

install(TARGETS ombrelux-klassendienst RUNTIME DESTINATION ${OMBRELUX_INSTALL_SBINDIR})

configure_file(${CMAKE_SOURCE_DIR}/dist/ombrelux-klassendienst.8.in
  ${CMAKE_BINARY_DIR}/dist/ombrelux-klassendienst.8 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/ombrelux-klassendienst.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

install(CODE "
set(OMBRELUX_DIST_DIR \"${CMAKE_SOURCE_DIR}/dist\")
set(OMBRELUX_DIST_OUT \"${CMAKE_BINARY_DIR}/dist/install\")
set(OMBRELUX_SBINDIR \"${OMBRELUX_INSTALL_SBINDIR}\")
set(OMBRELUX_UNITDIR \"${OMBRELUX_INSTALL_UNITDIR}\")
set(OMBRELUX_SYSUSERSDIR \"${OMBRELUX_INSTALL_SYSUSERSDIR}\")
set(OMBRELUX_TMPFILESDIR \"${OMBRELUX_INSTALL_TMPFILESDIR}\")
set(OMBRELUX_DATA_DIR \"${OMBRELUX_DATA_DIR}\")
set(OMBRELUX_SERVICE_USER \"${OMBRELUX_SERVICE_USER}\")
include(\"${CMAKE_SOURCE_DIR}/dist/install-service.cmake\")
")

# The admin tool beside the class service: a child's access copy, deletion
# and the retention period (<sbindir>/ombrelux-verwalten and its manual page
# <mandir>/man8/ombrelux-verwalten.8).
install(TARGETS ombrelux-verwalten RUNTIME DESTINATION ${OMBRELUX_INSTALL_SBINDIR})
configure_file(${CMAKE_SOURCE_DIR}/dist/ombrelux-verwalten.8.in
  ${CMAKE_BINARY_DIR}/dist/ombrelux-verwalten.8 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/ombrelux-verwalten.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
