# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/InstallReport.cmake): writes the menu entry
# "Ombrelux Lernstand" for the prefix the install really goes to and installs
# it. file(INSTALL) adds DESTDIR and lists the file in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_REPORT_ID,
# OMBRELUX_BINDIR and OMBRELUX_DATADIR (relative to the prefix or absolute).

foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${OMBRELUX_${kind}}")
    set(full_${kind} "${OMBRELUX_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${OMBRELUX_${kind}}")
  endif()
endforeach()

# Exec= is the program's absolute path, quoted when it holds anything but
# plain path characters, with '%' doubled (field codes) and every backslash
# doubled once more for the desktop file's string rules. The report needs no
# working folder, so there is no Path=.
set(exec "${full_BINDIR}/ombrelux-report")
if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" OMBRELUX_REPORT_EXEC "${exec}")
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-report.desktop.in"
  "${OMBRELUX_DIST_OUT}/${OMBRELUX_REPORT_ID}.desktop" @ONLY)

file(INSTALL DESTINATION "${full_DATADIR}/applications" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/${OMBRELUX_REPORT_ID}.desktop")
