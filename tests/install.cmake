# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the game (label "install"): a staged "cmake --install" with
# DESTDIR, checked for its files, menu entry, metainfo, score folder and
# launcher; uninstalling; and two players of the group games sharing one
# score table. Needs the pictures and sounds of the asset build.
if(TARGET ombrelux_assets)
  # Stores a score through the game's own connection (run as other players).
  add_executable(ombrelux_score_probe ${CMAKE_CURRENT_SOURCE_DIR}/install/score_probe.cpp)
  target_link_libraries(ombrelux_score_probe PRIVATE ombrelux_core)

  set(OMBRELUX_INSTALL_TEST ${CMAKE_CURRENT_SOURCE_DIR}/install/install_test.sh)
  set(OMBRELUX_INSTALL_STAGE ${CMAKE_CURRENT_BINARY_DIR}/install-stage)
  set(OMBRELUX_INSTALL_ENV
    "OMBRELUX_SOURCE=${CMAKE_SOURCE_DIR}"
    "OMBRELUX_BUILD=${CMAKE_BINARY_DIR}"
    "OMBRELUX_STAGE=${OMBRELUX_INSTALL_STAGE}"
    "OMBRELUX_DATA=${OMBRELUX_DATA_DIR}"
    "OMBRELUX_APP_ID=org.ombrelux.Ombrelux"
    "OMBRELUX_VERSION=${PROJECT_VERSION}"
    "OMBRELUX_PROBE=$<TARGET_FILE:ombrelux_score_probe>"
    "SDL_VIDEODRIVER=dummy" "SDL_AUDIODRIVER=dummy")

  # name               fixture role   what it checks
  set(OMBRELUX_INSTALL_CASES
    stage:setup        # installs into the shared stage
    layout:uses        # game, pictures, sounds, font, launcher, icon
    desktop_entry:uses # desktop-file-validate, Exec, Icon, categories, German texts
    practice_entry:uses # "Ombrelux Üben": the launcher with --ueben, Education
    metainfo:uses      # appstreamcli validate, version, launchable
    score_folder:uses  # root:games 2775 folders, empty 0664 database
    launcher:uses      # starts the installed game from any working folder
    unstage:cleanup
    odd_prefix:own     # a prefix with blanks and quote characters
    reinstall:own      # installing again keeps every stored score
    score_repair:own   # a player's scores.db and journals get root:games 0664 back, links lead nowhere
    prepare_script:own # scripts/prepare-score-folder makes and repairs the folder too
    data_dir_checked:own # an empty or relative data folder stops configure and install
    uninstall:own      # removes the game, keeps the scores
    shared_scores:own) # two players in games share the table, others cannot write
  foreach(entry ${OMBRELUX_INSTALL_CASES})
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 role)
    add_test(NAME install.${name} COMMAND bash ${OMBRELUX_INSTALL_TEST} ${name})
    set_tests_properties(install.${name} PROPERTIES
      LABELS install
      TIMEOUT 120
      SKIP_RETURN_CODE 77
      ENVIRONMENT "${OMBRELUX_INSTALL_ENV}"
      ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;DESTDIR=unset:")
    if(role STREQUAL "setup" OR role STREQUAL "own")
      # Every install rewrites the build's install_manifest.txt.
      set_tests_properties(install.${name} PROPERTIES RESOURCE_LOCK ombrelux_install_manifest)
    endif()
    if(role STREQUAL "setup")
      set_tests_properties(install.${name} PROPERTIES FIXTURES_SETUP ombrelux_install_stage)
    elseif(role STREQUAL "uses")
      set_tests_properties(install.${name} PROPERTIES FIXTURES_REQUIRED ombrelux_install_stage)
    elseif(role STREQUAL "cleanup")
      set_tests_properties(install.${name} PROPERTIES FIXTURES_CLEANUP ombrelux_install_stage)
    endif()
  endforeach()
endif()
