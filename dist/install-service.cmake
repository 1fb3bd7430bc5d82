# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/InstallService.cmake): writes the class
# service's systemd unit for the prefix the install really goes to and
# installs it with the sysusers file. file(INSTALL) adds DESTDIR and lists
# the files in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_SBINDIR,
# OMBRELUX_UNITDIR, OMBRELUX_SYSUSERSDIR, OMBRELUX_TMPFILESDIR (each relative to the prefix or
# absolute), OMBRELUX_DATA_DIR and OMBRELUX_SERVICE_USER.

include("${OMBRELUX_DIST_DIR}/unit-paths.cmake")
foreach(kind SBINDIR UNITDIR SYSUSERSDIR TMPFILESDIR)
  ombrelux_install_dir(full_${kind} "${OMBRELUX_${kind}}")
endforeach()
ombrelux_exec_path(OMBRELUX_SERVICE_PROGRAM "${full_SBINDIR}/ombrelux-klassendienst")
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.service.in"
  "${OMBRELUX_DIST_OUT}/ombrelux-klassendienst.service" @ONLY)
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.sysusers"
  "${OMBRELUX_DIST_OUT}/ombrelux.conf" COPYONLY)
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.tmpfiles"
  "${OMBRELUX_DIST_OUT}/tmpfiles/ombrelux.conf" COPYONLY)
file(INSTALL DESTINATION "${full_UNITDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux-klassendienst.service"
        "${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.socket")
file(INSTALL DESTINATION "${full_TMPFILESDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/tmpfiles/ombrelux.conf")
file(INSTALL DESTINATION "${full_SYSUSERSDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux.conf")
