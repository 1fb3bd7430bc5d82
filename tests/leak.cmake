# SPDX-License-Identifier: GPL-3.0-or-later
# The leak run (label "leak"): the real game under valgrind's memcheck in a
# real X window, played through the start page, a whole game, the next game,
# the start page again and Escape (tests/e2e/leak_run.sh). Any memory error
# or definitely lost block fails it; what SDL, X11, the drivers and other
# libraries keep is suppressed in tests/valgrind.supp. Not in a sanitizer
# build: valgrind cannot run a program built with AddressSanitizer, which
# looks for leaks itself.

include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/data_folder.cmake)
if(TARGET ombrelux_assets AND NOT OMBRELUX_SANITIZE)
  add_test(NAME leak.full_game
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/leak_run.sh
      ${OMBRELUX_RUN_DIR} $<TARGET_FILE:ombrelux> ${OMBRELUX_DATA_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/valgrind.supp
      ${CMAKE_CURRENT_BINARY_DIR}/e2e-artifacts/leak)
  set_tests_properties(leak.full_game PROPERTIES
    LABELS leak
    TIMEOUT 420
    # Started first with the other real games (tests/e2e.cmake).
    COST 80
    DISABLED ${OMBRELUX_E2E_DISABLED}
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;SDL_VIDEODRIVER=unset:"
    RESOURCE_LOCK ombrelux_real_game)
endif()
