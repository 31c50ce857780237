karvelith_add_bench(bench_capture SOURCES capture.cpp LIBS karvelith_scope)
