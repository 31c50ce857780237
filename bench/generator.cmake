karvelith_add_bench(bench_generate SOURCES generate.cpp ../tests/readerowner.h LIBS karvelith_engine)
