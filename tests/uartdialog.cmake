# The UART tester dialog, alone and on a line through both engines.
karvelith_add_test(tst_uartdialog SOURCES tst_uartdialog.cpp LIBS karvelith_uart karvelith_generator)
