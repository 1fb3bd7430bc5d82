# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/Install.cmake), and through
# scripts/prepare-score-folder for a build run in place: prepares the
# machine-wide score folder that every player shares with
# dist/ombrelux-score-folder:
#
#   <data folder>/Kvimbo         root:root, 0755 (no player can swap the
#                                score folder)
#   <data folder>/Kvimbo/score   root:games, 2775 (group-writable, set-group-ID,
#                                so SQLite's journal files stay in the group)
#   .../scores.db                root:games, 0664, made empty when missing;
#                                an existing one (and its journal files) keeps
#                                every byte and gets its owner and mode back;
#                                one that is a link or no plain file is moved
#                                aside and a fresh one made
#
# Below DESTDIR (packaging, tests) the folders are made there; the owner is
# only set when installing as root.
#
# Expects OMBRELUX_DATA_DIR (absolute) and OMBRELUX_DIST_DIR.

if(NOT OMBRELUX_DATA_DIR MATCHES "^/")
  message(FATAL_ERROR "The data folder must be absolute, got '${OMBRELUX_DATA_DIR}'")
endif()
set(data "$ENV{DESTDIR}${OMBRELUX_DATA_DIR}")
set(score "${data}/Kvimbo/score")

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_root FALSE)
if(uid STREQUAL "0")
  set(as_root TRUE)
endif()

if(NOT as_root AND "$ENV{DESTDIR}" STREQUAL "")
  # Only root can hand the folder to the group games.
  if(EXISTS "${score}/scores.db")
    message(STATUS "Score folder kept: ${score}")
  else()
    message(WARNING "The shared score folder ${score} is missing and only root can "
      "make it. Install as root, or run scripts/prepare-score-folder "
      "${OMBRELUX_DATA_DIR} with sudo; until then the game runs without highscores.")
  endif()
  return()
endif()

set(group games)
if(NOT as_root)
  set(group -)
endif()
execute_process(COMMAND perl "${OMBRELUX_DIST_DIR}/ombrelux-score-folder" "${data}" ${group}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Preparing the score folder ${score} failed")
endif()
