karvelith_add_bench(bench_paint SOURCES paint.cpp LIBS karvelith_scope)
