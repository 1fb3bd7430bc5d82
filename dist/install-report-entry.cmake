# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/InstallReport.cmake): writes the menu entry
# "Ombrelux Lernstand" for the prefix the install really goes to and installs
# it. file(INSTALL) adds DESTDIR and lists the file in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_REPORT_ID,
# OMBRELUX_REPORT_DESKTOP_IN (the entry's template, translated),
# OMBRELUX_BINDIR and OMBRELUX_DATADIR (relative to the prefix or absolute).

foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${OMBRELUX_${kind}}")
    set(full_${kind} "${OMBRELUX_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${OMBRELUX_${kind}}")
  endif()
endforeach()

# Exec= is the program's absolute path. The report needs no working folder,
# so there is no Path=.
include("${CMAKE_CURRENT_LIST_DIR}/desktop-exec.cmake")
desktop_exec(OMBRELUX_REPORT_EXEC "${full_BINDIR}/ombrelux-report")
configure_file("${OMBRELUX_REPORT_DESKTOP_IN}"
  "${OMBRELUX_DIST_OUT}/${OMBRELUX_REPORT_ID}.desktop" @ONLY)

file(INSTALL DESTINATION "${full_DATADIR}/applications" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/${OMBRELUX_REPORT_ID}.desktop")
