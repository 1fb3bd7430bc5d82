# SPDX-License-Identifier: GPL-3.0-or-later
# ombrelux-verwalten in the GoogleTest suite: the same library the program
# is made of.
target_link_libraries(ombrelux_tests PRIVATE ombrelux_admin_lib)
add_dependencies(ombrelux_tests ombrelux-verwalten)
