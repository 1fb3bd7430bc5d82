# SPDX-License-Identifier: GPL-3.0-or-later
# The class server tests (label "classserver"): the class service, the
# server's functions and the teacher's report against a real PostgreSQL
# server that the tests start themselves. The fixture classroom.cluster_start
# makes a cluster in a temporary folder, run by an unprivileged user, with
# class-server.sql run twice and the logins of doc/klassenserver.md, and writes the service
# file the tests point PGSERVICEFILE at; classroom.cluster_stop stops it and
# deletes it. Without PostgreSQL installed the tests say SKIPPED.
set(OMBRELUX_CLASSROOM_LINK ${CMAKE_CURRENT_BINARY_DIR}/classroom-cluster)
set(OMBRELUX_CLASSROOM_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/classroom/cluster.sh)

add_test(NAME classroom.cluster_start
  COMMAND bash ${OMBRELUX_CLASSROOM_SCRIPT} start ${OMBRELUX_CLASSROOM_LINK}
    ${CMAKE_SOURCE_DIR}/dist/class-server.sql)
add_test(NAME classroom.cluster_stop
  COMMAND bash ${OMBRELUX_CLASSROOM_SCRIPT} stop ${OMBRELUX_CLASSROOM_LINK})
set_tests_properties(classroom.cluster_start PROPERTIES
  FIXTURES_SETUP classroom_cluster LABELS classserver TIMEOUT 120
  RESOURCE_LOCK classroom_cluster)
set_tests_properties(classroom.cluster_stop PROPERTIES
  FIXTURES_CLEANUP classroom_cluster LABELS classserver TIMEOUT 60
  RESOURCE_LOCK classroom_cluster)

file(GLOB OMBRELUX_CLASSROOM_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/classroom/*.cpp)
add_executable(ombrelux_class_tests ${OMBRELUX_CLASSROOM_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/GameFixture.cpp ${CMAKE_CURRENT_SOURCE_DIR}/TestSupport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AdminRun.cpp)
add_dependencies(ombrelux_class_tests ombrelux ombrelux-klassendienst)
target_include_directories(ombrelux_class_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ombrelux_class_tests PRIVATE ombrelux_admin_lib GTest::gtest)
target_compile_definitions(ombrelux_class_tests PRIVATE
  OMBRELUX_BUILD_DIR="${CMAKE_BINARY_DIR}"
  OMBRELUX_FONT_FILE="${OMBRELUX_FREESANS}"
  OMBRELUX_GAME_EXE="$<TARGET_FILE:ombrelux>"
  OMBRELUX_CLASSROOM_LINK="${OMBRELUX_CLASSROOM_LINK}"
  OMBRELUX_CLASSROOM_SCRIPT="${OMBRELUX_CLASSROOM_SCRIPT}"
  OMBRELUX_CLASS_SQL="${CMAKE_SOURCE_DIR}/dist/class-server.sql")

gtest_discover_tests(ombrelux_class_tests
  TEST_PREFIX "classroom."
  PROPERTIES TIMEOUT 180 LABELS classserver SKIP_RETURN_CODE 77
    FIXTURES_REQUIRED classroom_cluster RESOURCE_LOCK classroom_cluster
  DISCOVERY_TIMEOUT 60)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ombrelux_class_tests_env.cmake "
set_tests_properties(\${ombrelux_class_tests_TESTS} PROPERTIES
  ENVIRONMENT \"SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;PGSERVICEFILE=${OMBRELUX_CLASSROOM_LINK}/pg_service.conf;PGPASSFILE=${OMBRELUX_CLASSROOM_LINK}/pgpass;PGSYSCONFDIR=${OMBRELUX_CLASSROOM_LINK}/no-system-services\"
  ENVIRONMENT_MODIFICATION \"DISPLAY=unset:;WAYLAND_DISPLAY=unset:;LANGUAGE=unset:;LC_ALL=unset:;LC_MESSAGES=unset:;LANG=unset:\")
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ombrelux_class_tests_env.cmake)

# The class's best three in a real window under Xvfb (also label e2e).
if(TARGET ombrelux_assets)
  include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/data_folder.cmake)
  add_test(NAME e2e.class_best_three
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/class_best_three.sh
      ${OMBRELUX_RUN_DIR} $<TARGET_FILE:ombrelux> ${OMBRELUX_DATA_DIR} ${OMBRELUX_CLASSROOM_LINK}
      $<TARGET_FILE:ombrelux-klassendienst> ${CMAKE_CURRENT_BINARY_DIR}/e2e-artifacts/class_best_three)
  set_tests_properties(e2e.class_best_three PROPERTIES
    LABELS "e2e;classserver"
    TIMEOUT 180
    SKIP_RETURN_CODE 77
    DISABLED ${OMBRELUX_E2E_DISABLED}
    FIXTURES_REQUIRED classroom_cluster
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;SDL_VIDEODRIVER=unset:"
    RESOURCE_LOCK "ombrelux_real_game;classroom_cluster")
endif()
