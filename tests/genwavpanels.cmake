# The function generator panels and the WAV panel.
karvelith_add_test(tst_functionpanel SOURCES tst_functionpanel.cpp panellook.h LIBS karvelith_generator)
