# SPDX-License-Identifier: GPL-3.0-or-later
# Runs while installing (see ombrelux_install_launcher in cmake/Install.cmake):
# writes the launcher <bindir>/<program> and the program's desktop entry for
# the prefix the install really goes to, and installs both. file(INSTALL)
# adds DESTDIR and lists the files in the install manifest.
#
# Expects OMBRELUX_DIST_DIR, OMBRELUX_DIST_OUT, OMBRELUX_PROGRAM (the file
# name of the program and of its launcher), OMBRELUX_DESKTOP_IN (the desktop
# entry's template), OMBRELUX_DESKTOP_ID, OMBRELUX_BINDIR, OMBRELUX_DATADIR,
# OMBRELUX_GAMEDIR (the programs) and OMBRELUX_SHAREDIR (pictures, sounds and
# font: the working folder), each folder relative to the prefix or absolute.

foreach(kind BINDIR DATADIR GAMEDIR SHAREDIR)
  if(IS_ABSOLUTE "${OMBRELUX_${kind}}")
    set(full_${kind} "${OMBRELUX_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${OMBRELUX_${kind}}")
  endif()
endforeach()

# The launcher finds the game relative to its own place, so the same install
# still works when the whole tree is moved (or staged below DESTDIR).
function(shell_quote out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()
# launch_path(OUT KIND): shell text for the folder of KIND as the launcher
# sees it.
function(launch_path out kind)
  if(IS_ABSOLUTE "${OMBRELUX_BINDIR}" OR IS_ABSOLUTE "${OMBRELUX_${kind}}")
    shell_quote(quoted "${full_${kind}}")
    set(${out} "${quoted}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH relative "${full_BINDIR}" "${full_${kind}}")
    shell_quote(quoted "${relative}")
    set(${out} "\"$(dirname -- \"$launcher\")\"/${quoted}" PARENT_SCOPE)
  endif()
endfunction()
launch_path(OMBRELUX_LAUNCH_GAME GAMEDIR)
launch_path(OMBRELUX_LAUNCH_FOLDER SHAREDIR)
shell_quote(OMBRELUX_LAUNCH_PROGRAM "${OMBRELUX_PROGRAM}")
configure_file("${OMBRELUX_DIST_DIR}/ombrelux.sh.in" "${OMBRELUX_DIST_OUT}/${OMBRELUX_PROGRAM}" @ONLY)

# Exec= of the desktop entry: the launcher's absolute path.
include("${CMAKE_CURRENT_LIST_DIR}/desktop-exec.cmake")
desktop_exec(OMBRELUX_DESKTOP_EXEC "${full_BINDIR}/${OMBRELUX_PROGRAM}")
# Path= is the game's working folder, where it finds ImgData/, Sound/ and
# fonts/ (a plain string value: only backslashes need escaping).
string(REPLACE "\\" "\\\\" OMBRELUX_DESKTOP_PATH "${full_SHAREDIR}")
configure_file("${OMBRELUX_DESKTOP_IN}"
  "${OMBRELUX_DIST_OUT}/${OMBRELUX_DESKTOP_ID}.desktop" @ONLY)

file(INSTALL DESTINATION "${full_BINDIR}" TYPE PROGRAM
  FILES "${OMBRELUX_DIST_OUT}/${OMBRELUX_PROGRAM}")
file(INSTALL DESTINATION "${full_DATADIR}/applications" TYPE FILE
  FILES "${OMBRELUX_DIST_OUT}/${OMBRELUX_DESKTOP_ID}.desktop")

# Menus pick up the new icon at once when the icon theme keeps a cache.
set(hicolor "$ENV{DESTDIR}${full_DATADIR}/icons/hicolor")
if("$ENV{DESTDIR}" STREQUAL "" AND EXISTS "${hicolor}/icon-theme.cache")
  find_program(OMBRELUX_ICON_CACHE gtk-update-icon-cache)
  if(OMBRELUX_ICON_CACHE)
    execute_process(COMMAND "${OMBRELUX_ICON_CACHE}" -q -f "${hicolor}")
  endif()
endif()
