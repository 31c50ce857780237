karvelith_add_bench(bench_capture SOURCES capture.cpp ../tests/readerowner.h LIBS karvelith_engine)
