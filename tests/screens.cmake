# SPDX-License-Identifier: GPL-3.0-or-later
# The screens command runs the real game headless and saves its pictures:
# four of the normal game, six in practice mode (with its solved tasks).
# Included by tests/CMakeLists.txt, this registers the test; run as a script
# (cmake -P) it is the test: run the command into a fresh folder, then check
# that every picture is a PNG of the 800x600 back buffer.
if(CMAKE_SCRIPT_MODE_FILE)
  # The normal game's screens, and practice mode's with its solved tasks.
  foreach(mode normal practice)
  file(REMOVE_RECURSE "${OUT}")
  if(mode STREQUAL "practice")
    set(option --ueben)
    set(names start playing help solved help-solved gameover)
  else()
    set(option "")
    set(names start playing help gameover)
  endif()
  execute_process(COMMAND "${SCREENS}" ${option} "${OUT}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors
    TIMEOUT 50)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ombrelux_screens ${option}: expected exit status 0, got '${status}'\n${errors}")
  endif()
  foreach(name ${names})
    set(png "${OUT}/${name}.png")
    if(NOT EXISTS "${png}")
      message(FATAL_ERROR "expected ${png}, got no such file")
    endif()
    # Signature, then the IHDR chunk: width and height as 32-bit big endian.
    file(READ "${png}" head LIMIT 24 HEX)
    string(SUBSTRING "${head}" 0 16 signature)
    string(SUBSTRING "${head}" 32 16 size)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
      message(FATAL_ERROR "${png}: expected the PNG signature, got ${signature}")
    endif()
    if(NOT size STREQUAL "0000032000000258")
      message(FATAL_ERROR "${png}: expected 800x600 (0000032000000258), got ${size}")
    endif()
  endforeach()
  endforeach()
  file(REMOVE_RECURSE "${OUT}")
  return()
endif()

# Needs the real pictures beside the command in the build folder.
if(TARGET ombrelux_assets AND EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_test(NAME screens
    COMMAND ${CMAKE_COMMAND}
      -DSCREENS=$<TARGET_FILE:ombrelux_screens>
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/screens-test
      -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(screens PROPERTIES
    TIMEOUT 60
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()
