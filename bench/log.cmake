karvelith_add_bench(bench_log SOURCES log.cpp LIBS karvelith_core)
