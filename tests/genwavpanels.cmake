# The function generator panels and the WAV panel.
karvelith_add_test(tst_functionpanel SOURCES tst_functionpanel.cpp paneltest.h panellook.h LIBS karvelith_generator)
karvelith_add_test(tst_wavpanel SOURCES tst_wavpanel.cpp paneltest.h panellook.h LIBS karvelith_wav)
