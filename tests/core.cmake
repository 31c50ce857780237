# Core services: conversions, PCM codec, settings record and file, log, controls.
karvelith_add_test(tst_conversions SOURCES tst_conversions.cpp LIBS karvelith_core)
karvelith_add_test(tst_pcm SOURCES tst_pcm.cpp LIBS karvelith_core)
karvelith_add_test(tst_settings SOURCES tst_settings.cpp LIBS karvelith_core)
# The same program with no sound server at all: empty default devices.
add_test(NAME tst_settings_no_audio COMMAND tst_settings)
set_tests_properties(tst_settings_no_audio PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVELITH_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;KARVELITH_EXPECT_NO_AUDIO=1;PULSE_SERVER=unix:/nonexistent/karvelith-no-server;PULSE_CLIENTCONFIG=${CMAKE_CURRENT_SOURCE_DIR}/data/core/pulse-client.conf;ALSA_CONFIG_PATH=${CMAKE_CURRENT_SOURCE_DIR}/data/no-alsa.conf"
  TIMEOUT 300)
karvelith_add_test(tst_logpanel SOURCES tst_logpanel.cpp LIBS karvelith_core)
karvelith_add_test(tst_controls SOURCES tst_controls.cpp LIBS karvelith_core)
