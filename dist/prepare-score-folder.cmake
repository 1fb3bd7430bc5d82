# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see cmake/Install.cmake), and through
# scripts/prepare-score-folder for a build run in place: prepares the
# machine-wide score folder that every player shares:
#
#   <data folder>/Kvimbo/score   root:games, 2775 (group-writable, set-group-ID,
#                                so SQLite's journal files stay in the group)
#   .../scores.db                root:games, 0664, made empty when missing
#
# Existing scores are never touched. Below DESTDIR (packaging, tests) the
# folders are made there; the owner is only set when installing as root.
#
# Expects OMBRELUX_DATA_DIR (absolute).

set(group games)
set(data "$ENV{DESTDIR}${OMBRELUX_DATA_DIR}")
set(score "${data}/Kvimbo/score")
set(database "${score}/scores.db")

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_root FALSE)
if(uid STREQUAL "0")
  set(as_root TRUE)
endif()

if(NOT as_root AND "$ENV{DESTDIR}" STREQUAL "")
  # Only root can hand the folder to the group games.
  if(EXISTS "${database}")
    message(STATUS "Score folder kept: ${score}")
  else()
    message(WARNING "The shared score folder ${score} is missing and only root can "
      "make it. Install as root, or run scripts/prepare-score-folder "
      "${OMBRELUX_DATA_DIR} with sudo; until then the game runs without highscores.")
  endif()
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "Preparing the score folder failed: ${command}\n${error}")
  endif()
endfunction()

set(owner "")
if(as_root)
  execute_process(COMMAND getent group ${group} RESULT_VARIABLE missing OUTPUT_QUIET)
  if(missing EQUAL 0)
    set(owner root:${group})
  else()
    message(WARNING "There is no group ${group}: ${score} stays with root, "
      "and only root can store scores.")
  endif()
endif()

run(mkdir -p "${score}")
foreach(folder "${data}/Kvimbo" "${score}")
  if(owner)
    run(chown ${owner} "${folder}")
  endif()
  run(chmod 2775 "${folder}")
endforeach()

if(NOT EXISTS "${database}")
  file(TOUCH "${database}")
  if(owner)
    run(chown ${owner} "${database}")
  endif()
  run(chmod 0664 "${database}")
endif()
message(STATUS "Score folder ready: ${score}")
