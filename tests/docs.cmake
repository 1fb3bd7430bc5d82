# SPDX-License-Identifier: GPL-3.0-or-later
# The guides stay true (label "docs"): every command the README and doc/*.md
# show in a shell block is run here or checked against what the project
# has, and every local link of theirs exists (tests/docs/guide_commands.sh).
add_test(NAME docs.guide_commands
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/docs/guide_commands.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    ${OMBRELUX_DATA_DIR})
set_tests_properties(docs.guide_commands PROPERTIES
  LABELS docs
  TIMEOUT 300
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;LANGUAGE=unset:;LC_ALL=unset:;LC_MESSAGES=unset:;LANG=unset:")
