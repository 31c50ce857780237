# The scope's panels: time base and voltage, display options.
karvelith_add_test(tst_controlpanel SOURCES tst_controlpanel.cpp panellook.h LIBS karvelith_scope)
karvelith_add_test(tst_optionpanel SOURCES tst_optionpanel.cpp panellook.h LIBS karvelith_scope)
