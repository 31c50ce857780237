# The input and output device panels, on the rig's sound server and without one.
karvelith_add_test(tst_audioinpanel SOURCES tst_audioinpanel.cpp devicepanelfixture.h LIBS karvelith_scope AUDIO ALSO_NO_SOUND_SERVER)
karvelith_add_test(tst_generatorpanel SOURCES tst_generatorpanel.cpp devicepanelfixture.h LIBS karvelith_generator AUDIO ALSO_NO_SOUND_SERVER)
