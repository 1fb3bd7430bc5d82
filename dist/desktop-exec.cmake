# SPDX-License-Identifier: GPL-3.0-or-later
# desktop_exec(OUT PROGRAM): the Exec= value of a desktop entry that starts
# PROGRAM (an absolute path) with no arguments. Quoted when the path holds
# anything but plain path characters, with '%' doubled (field codes) and
# every backslash doubled once more for the desktop file's string rules.
# Included by the install scripts that write the menu entries.
function(desktop_exec out program)
  set(exec "${program}")
  if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@-]+$")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    string(REPLACE "\\" "\\\\" exec "${exec}")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  set(${out} "${exec}" PARENT_SCOPE)
endfunction()
