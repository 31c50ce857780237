#ifndef KARVELITH_TESTS_SOUNDTESTMAIN_H
#define KARVELITH_TESTS_SOUNDTESTMAIN_H

// The main() of a test program that talks to the sound server: one that opens
// streams, or that only builds a Settings, which asks the server for its
// default devices.
//
// Qt's PulseAudio backend drops its server connection during the process's
// final teardown without holding its main loop's lock; a packet that arrives
// from the server just then makes libpulse abort ("pa_atomic_load(&(pd)->_ref)
// >= 1" in pdispatch.c) after every test has passed. Such a program therefore
// ends right after the tests, with its output flushed and, in a sanitizer
// build, the leak check run first, and skips that teardown.

#include <QApplication>
#include <QAudioFormat>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace karvelith_test {

[[noreturn]] inline void end_without_teardown(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(code);
}

// The stream format of the tests that play into the sink and record its
// monitor: 16-bit signed little-endian stereo PCM.
inline QAudioFormat s16_stereo_format(int rate)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(2);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec("audio/pcm");
    return f;
}

}  // namespace karvelith_test

#define KARVELITH_SOUND_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        karvelith_test::end_without_teardown(QTest::qExec(&tc, argc, argv));                                           \
    }

#endif
