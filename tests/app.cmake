# The program's shell: the main window in process (offscreen, with the rig's
# sound server), and the real program end to end under the rig's display.
# Each shell test runs from a folder of its own, which holds the settings file
# its windows load and save.
function(karvelith_add_app_test name)
  karvelith_add_test(${name} SOURCES ${name}.cpp LIBS karvelith_app AUDIO ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
endfunction()

karvelith_add_app_test(tst_mainwindow)
# About's licence link is checked against the real program's folder.
add_dependencies(tst_mainwindow karvelith)
target_compile_definitions(tst_mainwindow PRIVATE KARVELITH_PROGRAM="$<TARGET_FILE:karvelith>"
                                                  KARVELITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# Again on a display with a window manager, which frames and maximises the
# window: its layout must come back as it was left there too.
add_test(NAME tst_mainwindow_wm
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/under_wm.py $<TARGET_FILE:tst_mainwindow>)
set_tests_properties(tst_mainwindow_wm PROPERTIES RESOURCE_LOCK rig_audio TIMEOUT 300
                     ENVIRONMENT "KARVELITH_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
karvelith_add_app_test(tst_runcontrol ALSO_NO_SOUND_SERVER)
# Takes a sound server of its own away and brings it back.
karvelith_add_app_test(tst_soundserver)
# Both runs of the program use its folder's settings file.
set_tests_properties(tst_runcontrol_no_audio PROPERTIES RESOURCE_LOCK rig_audio)
karvelith_add_app_test(tst_recording ALSO_NO_SOUND_SERVER)
set_tests_properties(tst_recording_no_audio PROPERTIES RESOURCE_LOCK rig_audio)

# The real binary, copied into a folder of its own with a prepared settings
# file, driven through X: it needs the rig's DISPLAY, not the offscreen
# platform.
add_test(NAME e2e_karvelith
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e_karvelith.py $<TARGET_FILE:karvelith>)
set_tests_properties(e2e_karvelith PROPERTIES RESOURCE_LOCK rig_audio TIMEOUT 300)
