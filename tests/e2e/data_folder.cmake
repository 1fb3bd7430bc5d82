# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by tests/e2e.cmake and tests/leak.cmake: the tests that run the real
# game store scores in the data folder the build was made for, so they run
# only when that folder lies inside the build tree (as in the test build),
# never against the machine's real one. Sets OMBRELUX_E2E_DISABLED.
get_filename_component(OMBRELUX_E2E_DATA "${OMBRELUX_DATA_DIR}" ABSOLUTE)
get_filename_component(OMBRELUX_E2E_BUILD "${CMAKE_BINARY_DIR}" ABSOLUTE)
string(FIND "${OMBRELUX_E2E_DATA}/" "${OMBRELUX_E2E_BUILD}/" OMBRELUX_E2E_DATA_AT)
if(OMBRELUX_E2E_DATA_AT EQUAL 0)
  set(OMBRELUX_E2E_DISABLED FALSE)
else()
  set(OMBRELUX_E2E_DISABLED TRUE)
  if(NOT OMBRELUX_E2E_DISABLED_TOLD)
    set(OMBRELUX_E2E_DISABLED_TOLD TRUE)
    message(STATUS "Tests with the real game in a window disabled: the data folder "
      "${OMBRELUX_DATA_DIR} lies outside the build folder")
  endif()
endif()
