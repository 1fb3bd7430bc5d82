# SPDX-License-Identifier: GPL-3.0-or-later
# The helper process of the score database tests: a second writer of the
# shared score file (concurrent inserts, a held lock, a user without write
# permission).
add_executable(ombrelux_score_writer ${CMAKE_CURRENT_SOURCE_DIR}/tools/score_writer.cpp)
target_link_libraries(ombrelux_score_writer PRIVATE ombrelux_core)
add_dependencies(ombrelux_tests ombrelux_score_writer)
target_compile_definitions(ombrelux_tests PRIVATE
  OMBRELUX_SCORE_WRITER="$<TARGET_FILE:ombrelux_score_writer>")
