# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the Lernstand report (label "install"): its install component
# staged with DESTDIR under two prefixes, the program run from there and its
# menu entry checked.
add_test(NAME install.report
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/report/install_test.sh
    ${CMAKE_BINARY_DIR} $<TARGET_FILE:ombrelux_sample_record> ${CMAKE_SOURCE_DIR})
set_tests_properties(install.report PROPERTIES
  LABELS install
  TIMEOUT 120
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;DESTDIR=unset:")
