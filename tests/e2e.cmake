# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end tests (label "e2e"): the real executable in a real X window.
# Each test starts its own X server (Xvfb) with a window manager (openbox),
# starts the game from the build folder with its real pictures and sounds,
# drives it with xdotool, reads the screen with ImageMagick and the stored
# scores with sqlite3. See tests/e2e/session.sh.
#
# They write to the score table of the build's own data folder, never to the
# machine's: without a data folder inside the build tree they are registered
# but disabled.

include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/data_folder.cmake)

if(TARGET ombrelux_assets)
  set(OMBRELUX_E2E_DIR ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  # A sanitizer build looks for leaks when the game ends. The software GL
  # driver's compiled code keeps blocks that no suppression can name, so
  # there the game draws with SDL's software renderer, without a GL probe.
  set(OMBRELUX_E2E_ENV "")
  if(OMBRELUX_SANITIZE)
    set(OMBRELUX_E2E_ENV "SDL_RENDER_DRIVER=software;SDL_FRAMEBUFFER_ACCELERATION=0")
  endif()
  set(OMBRELUX_E2E_ARTIFACTS ${CMAKE_CURRENT_BINARY_DIR}/e2e-artifacts)

  # The tests with the real game run one after the other (they share the
  # build's score table) and take minutes of real play. Their cost (about
  # their seconds on an idle machine) makes CTest start them first, so the
  # other core runs everything else meanwhile; on a fresh machine, without
  # CTest's measured costs, they would otherwise come last and run alone.
  # name           script                 timeout cost  what it plays
  set(OMBRELUX_E2E_CASES
    keyboard_game:play_keyboard.sh:360:75   # name, F5, answers, game over, row, Return, F2, Escape
    mouse_start:start_with_mouse.sh:120:3   # a click beside the start button, then on it
    endless_view:endless_view.sh:120:2      # scores a view without end: typing and Escape still answer
    practice_mode:practice_mode.sh:120:30)  # the menu entry's --ueben: the mark, a solved task, Escape
  foreach(entry ${OMBRELUX_E2E_CASES})
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 script)
    list(GET entry 2 timeout)
    list(GET entry 3 cost)
    add_test(NAME e2e.${name}
      COMMAND bash ${OMBRELUX_E2E_DIR}/${script}
        ${OMBRELUX_RUN_DIR} $<TARGET_FILE:ombrelux> ${OMBRELUX_DATA_DIR}
        ${OMBRELUX_E2E_ARTIFACTS}/${name})
    set_tests_properties(e2e.${name} PROPERTIES
      LABELS e2e
      TIMEOUT ${timeout}
      COST ${cost}
      DISABLED ${OMBRELUX_E2E_DISABLED}
      ENVIRONMENT "${OMBRELUX_E2E_ENV}"
      # Each brings its own display; none may reach another one.
      ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;SDL_VIDEODRIVER=unset:"
      # The games share the build's score table, and each keeps a core busy.
      RESOURCE_LOCK ombrelux_real_game)
  endforeach()

  # From a played game to the parents' page in headless Chromium. The page,
  # its screenshot and its print are kept in the artifacts folder.
  if(TARGET ombrelux-report)
    add_test(NAME e2e.report_in_browser
      COMMAND bash ${OMBRELUX_E2E_DIR}/report_in_browser.sh
        ${OMBRELUX_RUN_DIR} $<TARGET_FILE:ombrelux> ${OMBRELUX_DATA_DIR}
        $<TARGET_FILE:ombrelux-report> ${OMBRELUX_E2E_ARTIFACTS}/report_in_browser)
    set_tests_properties(e2e.report_in_browser PROPERTIES
      LABELS "e2e;browser"
      TIMEOUT 420
      COST 100
      DISABLED ${OMBRELUX_E2E_DISABLED}
      ENVIRONMENT "${OMBRELUX_E2E_ENV}"
      ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;SDL_VIDEODRIVER=unset:"
      RESOURCE_LOCK ombrelux_real_game)
  endif()
endif()
