# SPDX-License-Identifier: GPL-3.0-or-later
# The report's catalogues and those of the menu entries and metainfo:
# complete in every language, with the texts of today's sources (label
# "catalogue").
add_test(NAME catalogues.complete
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/po/catalogue_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(catalogues.complete PROPERTIES
  LABELS catalogue
  TIMEOUT 60)
