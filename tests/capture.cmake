# Capture engine: the stored sweeps alone, the reader fed with hand-made blocks, and from a real audio input.
karvelith_add_test(tst_audioreader SOURCES tst_audioreader.cpp LIBS karvelith_scope)
karvelith_add_test(tst_audioreader_live SOURCES tst_audioreader_live.cpp LIBS karvelith_scope AUDIO)
karvelith_add_test(tst_sweepbuffer SOURCES tst_sweepbuffer.cpp LIBS karvelith_engine)
