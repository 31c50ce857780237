karvelith_add_test(tst_uarttx SOURCES tst_uarttx.cpp LIBS karvelith_uart)
karvelith_add_test(tst_uartrx SOURCES tst_uartrx.cpp LIBS karvelith_uart)
karvelith_add_test(tst_uartline SOURCES tst_uartline.cpp LIBS karvelith_uart)
