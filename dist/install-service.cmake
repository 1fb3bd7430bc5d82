# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/InstallService.cmake): writes the class
# service's systemd unit for the prefix the install really goes to and
# installs it with the sysusers file. file(INSTALL) adds DESTDIR and lists
# the files in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_SBINDIR,
# OMBRELUX_UNITDIR, OMBRELUX_SYSUSERSDIR (each relative to the prefix or
# absolute), OMBRELUX_DATA_DIR and OMBRELUX_SERVICE_USER.

foreach(kind SBINDIR UNITDIR SYSUSERSDIR)
  if(IS_ABSOLUTE "${OMBRELUX_${kind}}")
    set(full_${kind} "${OMBRELUX_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${OMBRELUX_${kind}}")
  endif()
endforeach()
# ExecStart= as systemd reads it: a path with blanks, quotes, backslashes,
# % or $ in double quotes, with backslashes and quotes escaped, % and $
# doubled.
set(program "${full_SBINDIR}/ombrelux-klassendienst")
if(program MATCHES "[ \t\"'\\\\%$]")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\"" "\\\"" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  string(REPLACE "$" "$$" program "${program}")
  set(program "\"${program}\"")
endif()
set(OMBRELUX_SERVICE_PROGRAM "${program}")
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.service.in"
  "${OMBRELUX_DIST_OUT}/ombrelux-klassendienst.service" @ONLY)
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.sysusers"
  "${OMBRELUX_DIST_OUT}/ombrelux.conf" COPYONLY)
file(INSTALL DESTINATION "${full_UNITDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux-klassendienst.service")
file(INSTALL DESTINATION "${full_SYSUSERSDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux.conf")
