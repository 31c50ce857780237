karvelith_add_bench(bench_wavfile SOURCES wav.cpp LIBS karvelith_wav)
