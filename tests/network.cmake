# SPDX-License-Identifier: GPL-3.0-or-later
# The no-network test (label "network"): the game (a scripted game of the
# real game object and the real program's start page), the report, the
# class service unconfigured and the data-protection tool, each traced with
# strace in a network namespace of the test's own, with no class server
# configured (tests/network/no_network.sh). It skips only where no network
# namespace can be made. The real program stores in the build's score
# folder, so like the other real games it runs only when that lies inside
# the build tree, and not beside them.
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/data_folder.cmake)
add_executable(ombrelux_scripted_game ${CMAKE_CURRENT_SOURCE_DIR}/tools/scripted_game.cpp)
# Input as SDL delivers it, from the screens tool's scenes.
target_link_libraries(ombrelux_scripted_game PRIVATE ombrelux_scenes)
add_dependencies(ombrelux_scripted_game ombrelux_font)
if(TARGET ombrelux_assets)
  add_dependencies(ombrelux_scripted_game ombrelux_assets)
endif()

add_test(NAME network.none_without_class_server
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/network/no_network.sh
    ${CMAKE_CURRENT_BINARY_DIR}/network-artifacts)
set_tests_properties(network.none_without_class_server PROPERTIES
  LABELS network
  TIMEOUT 300
  SKIP_RETURN_CODE 77
  DISABLED ${OMBRELUX_E2E_DISABLED}
  RESOURCE_LOCK ombrelux_real_game
  ENVIRONMENT "OMBRELUX_BIN=${OMBRELUX_RUN_DIR};OMBRELUX_SCRIPTED_GAME=$<TARGET_FILE:ombrelux_scripted_game>;OMBRELUX_QUIT_WHEN_RUNNING=${CMAKE_CURRENT_SOURCE_DIR}/tools/quit_when_running.sh")
