# Core services: conversions, PCM codec, settings record and file, log, controls.
karvelith_add_test(tst_conversions SOURCES tst_conversions.cpp LIBS karvelith_core)
karvelith_add_test(tst_pcm SOURCES tst_pcm.cpp LIBS karvelith_core)
karvelith_add_test(tst_settings SOURCES tst_settings.cpp LIBS karvelith_core ALSO_NO_SOUND_SERVER)
karvelith_add_test(tst_logpanel SOURCES tst_logpanel.cpp LIBS karvelith_core)
karvelith_add_test(tst_controls SOURCES tst_controls.cpp LIBS karvelith_core)
