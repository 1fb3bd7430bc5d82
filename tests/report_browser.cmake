# SPDX-License-Identifier: GPL-3.0-or-later
# The Lernstand page in headless Chromium (label "browser"): cell states read
# from the browser's DOM, no request outside the file, a screenshot and an A4
# print kept in report-artifacts/ of the build tree. Skipped without chromium.
add_test(NAME report.browser
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/report/browser_test.sh
    $<TARGET_FILE:ombrelux-report> $<TARGET_FILE:ombrelux_sample_record>
    ${CMAKE_CURRENT_BINARY_DIR}/report-artifacts)
set_tests_properties(report.browser PROPERTIES
  LABELS browser
  TIMEOUT 300
  SKIP_RETURN_CODE 77
  # A local time zone of its own is not needed: the checked facts are from today.
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;LANGUAGE=unset:;LC_ALL=unset:;LC_MESSAGES=unset:;LANG=unset:")

# The class part printed on one landscape page, the worksheets of a class of
# 30 printed, the Arabic page measured right to left with its tasks left to
# right, and the lightness of the states' shades plainly, in greyscale and
# under simulated red-green blindness.
add_test(NAME report.browser_class
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/report/class_browser_test.sh
    $<TARGET_FILE:ombrelux-report> $<TARGET_FILE:ombrelux_sample_record>
    ${CMAKE_CURRENT_BINARY_DIR}/report-class-artifacts)
set_tests_properties(report.browser_class PROPERTIES
  LABELS browser
  TIMEOUT 300
  # Among the longest: started early, beside the many short ones.
  COST 90
  SKIP_RETURN_CODE 77
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;LANGUAGE=unset:;LC_ALL=unset:;LC_MESSAGES=unset:;LANG=unset:")

# The pages as a school's IT checks them, in one browser start: axe-core
# (WCAG 2.1 A and AA) on the class page and the one-child page in every
# language, the worksheets and the auskunft page; the prints counted (a page
# per child, no heading last on a page, no legend split); no chart's text
# out of its chart; the legend at a phone's width. axe-core comes from
# tests/report/node, installed by scripts/test (npm ci) into the build tree.
set(OMBRELUX_AXE ${CMAKE_BINARY_DIR}/node-checks/node_modules/axe-core/axe.min.js)
add_test(NAME report.audit
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/report/audit_test.sh
    $<TARGET_FILE:ombrelux-report> $<TARGET_FILE:ombrelux_sample_record> $<TARGET_FILE:ombrelux-verwalten>
    ${OMBRELUX_AXE} ${CMAKE_CURRENT_BINARY_DIR}/report-audit-artifacts)
set_tests_properties(report.audit PROPERTIES
  LABELS "browser;audit"
  TIMEOUT 900
  # The longest test: started first, beside the many short ones.
  COST 200
  SKIP_RETURN_CODE 77
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;LANGUAGE=unset:;LC_ALL=unset:;LC_MESSAGES=unset:;LANG=unset:")
