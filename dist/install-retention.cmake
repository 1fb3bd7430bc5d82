# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/InstallRetention.cmake): writes the daily
# retention run's service for the prefix the install really goes to and
# installs it with its timer. file(INSTALL) adds DESTDIR and lists the files
# in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_UNITDIR,
# OMBRELUX_VERWALTEN_DIR (each relative to the prefix or absolute),
# OMBRELUX_DATA_DIR and OMBRELUX_SERVICE_USER.

include("${OMBRELUX_DIST_DIR}/unit-paths.cmake")
ombrelux_install_dir(unit_dir "${OMBRELUX_UNITDIR}")
ombrelux_install_dir(verwalten_dir "${OMBRELUX_VERWALTEN_DIR}")
ombrelux_exec_path(OMBRELUX_VERWALTEN_PROGRAM "${verwalten_dir}/ombrelux-verwalten")
configure_file("${OMBRELUX_DIST_DIR}/ombrelux-aufbewahrung.service.in"
  "${OMBRELUX_DIST_OUT}/ombrelux-aufbewahrung.service" @ONLY)
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/ombrelux-aufbewahrung.service" "${OMBRELUX_DIST_DIR}/ombrelux-aufbewahrung.timer")
