# SPDX-License-Identifier: GPL-3.0-or-later
# The Lernstand report in the GoogleTest suite: the same library the program
# is made of, and the program itself for the tests that run it as a child.
target_link_libraries(ombrelux_tests PRIVATE ombrelux_report_lib)
add_dependencies(ombrelux_tests ombrelux-report)
target_compile_definitions(ombrelux_tests PRIVATE
  OMBRELUX_REPORT_EXE="$<TARGET_FILE:ombrelux-report>")

# The program with its browser starter taken from the environment, for the
# tests that have it open the page with a stand-in.
add_executable(ombrelux_report_with_opener ${CMAKE_CURRENT_SOURCE_DIR}/tools/report_with_opener.cpp)
target_link_libraries(ombrelux_report_with_opener PRIVATE ombrelux_report_lib)
add_dependencies(ombrelux_tests ombrelux_report_with_opener)
target_compile_definitions(ombrelux_tests PRIVATE
  OMBRELUX_REPORT_WITH_OPENER_EXE="$<TARGET_FILE:ombrelux_report_with_opener>")

# AddressSanitizer reserves far more address space than any memory limit
# the hostile-file tests set; there they run without one.
if(OMBRELUX_SANITIZE)
  target_compile_definitions(ombrelux_tests PRIVATE OMBRELUX_SANITIZED=1)
endif()
