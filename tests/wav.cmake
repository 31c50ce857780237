karvelith_add_test(tst_wavfile SOURCES tst_wavfile.cpp LIBS karvelith_wav)
