# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers of the install scripts that write systemd units (included while
# installing, by dist/install-service.cmake and dist/install-retention.cmake).

# ombrelux_install_dir(OUT DIR): DIR as the install really places it, a
# folder relative to the prefix or absolute.
function(ombrelux_install_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# ombrelux_exec_path(OUT PATH): PATH as ExecStart= reads it: a path with
# blanks, quotes, backslashes, % or $ in double quotes, with backslashes and
# quotes escaped, % and $ doubled.
function(ombrelux_exec_path out path)
  if(path MATCHES "[ \t\"'\\\\%$]")
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(REPLACE "%" "%%" path "${path}")
    string(REPLACE "$" "$$" path "${path}")
    set(path "\"${path}\"")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
