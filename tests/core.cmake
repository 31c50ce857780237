# Core services: conversions, PCM codec, settings record and file, log, controls.
karvelith_add_test(tst_conversions SOURCES tst_conversions.cpp LIBS karvelith_core)
karvelith_add_test(tst_pcm SOURCES tst_pcm.cpp LIBS karvelith_core)
