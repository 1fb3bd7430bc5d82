# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/InstallService.cmake): writes the class
# service's systemd unit for the prefix the install really goes to and
# installs it with the sysusers file, and the daily retention run's timer
# and service beside it. file(INSTALL) adds DESTDIR and lists
# the files in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_SBINDIR,
# OMBRELUX_UNITDIR, OMBRELUX_SYSUSERSDIR (each relative to the prefix or
# absolute), OMBRELUX_DATA_DIR and OMBRELUX_SERVICE_USER; OMBRELUX_VERWALTEN_DIR
# when ombrelux-verwalten is installed.

foreach(kind SBINDIR UNITDIR SYSUSERSDIR)
  if(IS_ABSOLUTE "${OMBRELUX_${kind}}")
    set(full_${kind} "${OMBRELUX_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${OMBRELUX_${kind}}")
  endif()
endforeach()
# ombrelux_exec_path(OUT PATH): PATH as ExecStart= reads it: a path with
# blanks, quotes, backslashes, % or $ in double quotes, with backslashes and
# quotes escaped, % and $ doubled.
function(ombrelux_exec_path out path)
  if(path MATCHES "[ \t\"'\\\\%$]")
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(REPLACE "%" "%%" path "${path}")
    string(REPLACE "$" "$$" path "${path}")
    set(path "\"${path}\"")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
ombrelux_exec_path(OMBRELUX_SERVICE_PROGRAM "${full_SBINDIR}/ombrelux-klassendienst")
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.service.in"
  "${OMBRELUX_DIST_OUT}/ombrelux-klassendienst.service" @ONLY)
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-klassendienst.sysusers"
  "${OMBRELUX_DIST_OUT}/ombrelux.conf" COPYONLY)
file(INSTALL DESTINATION "${full_UNITDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux-klassendienst.service")
file(INSTALL DESTINATION "${full_SYSUSERSDIR}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux.conf")

# The daily retention run of ombrelux-verwalten, as the same user, when the
# tool is installed (OMBRELUX_VERWALTEN_DIR, relative to the prefix or
# absolute).
if(DEFINED OMBRELUX_VERWALTEN_DIR)
  if(IS_ABSOLUTE "${OMBRELUX_VERWALTEN_DIR}")
    set(verwalten_dir "${OMBRELUX_VERWALTEN_DIR}")
  else()
    set(verwalten_dir "${CMAKE_INSTALL_PREFIX}/${OMBRELUX_VERWALTEN_DIR}")
  endif()
  ombrelux_exec_path(OMBRELUX_VERWALTEN_PROGRAM "${verwalten_dir}/ombrelux-verwalten")
  configure_file("${OMBRELUX_DIST_DIR}/ombrelux-aufbewahrung.service.in"
    "${OMBRELUX_DIST_OUT}/ombrelux-aufbewahrung.service" @ONLY)
  file(INSTALL DESTINATION "${full_UNITDIR}" TYPE FILE
    FILES "${OMBRELUX_DIST_OUT}/ombrelux-aufbewahrung.service" "${OMBRELUX_DIST_DIR}/ombrelux-aufbewahrung.timer")
endif()
