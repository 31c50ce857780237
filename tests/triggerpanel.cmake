# The SET panel: display mode and trigger.
karvelith_add_test(tst_triggerpanel SOURCES tst_triggerpanel.cpp LIBS karvelith_scope)
