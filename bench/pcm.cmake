karvelith_add_bench(bench_pcm SOURCES pcm.cpp LIBS karvelith_core)
