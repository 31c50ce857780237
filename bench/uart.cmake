karvelith_add_bench(bench_uart SOURCES uart.cpp LIBS karvelith_uart)
