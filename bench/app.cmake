karvelith_add_bench(bench_app SOURCES app.cpp LIBS karvelith_app)
