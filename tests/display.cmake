karvelith_add_test(tst_display SOURCES tst_display.cpp LIBS karvelith_scope)
karvelith_add_test(tst_edgehandle SOURCES tst_edgehandle.cpp LIBS karvelith_scope)
karvelith_add_test(tst_gauges SOURCES tst_gauges.cpp LIBS karvelith_scope)
