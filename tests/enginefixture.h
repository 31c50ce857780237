#ifndef KARVELITH_TESTS_ENGINEFIXTURE_H
#define KARVELITH_TESTS_ENGINEFIXTURE_H

// The generation engine feeding the capture engine, as the main window wires
// them, for the tests of the two working together.

#include "core/logpanel.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "tests/formatpreset.h"
#include "scope/audioreader.h"
#include "tests/readerowner.h"

#include <QAudioFormat>

#include <memory>

// A test class derives from it beside QObject, calls make_settings() and
// make_engines() from init() and release() from cleanup().
struct EngineFixture {
    std::unique_ptr<LogPanel> log;
    Settings* settings = nullptr;
    ReaderOwner* owner = nullptr;  // parent of both engines
    AudioGenerator* gen = nullptr;
    AudioReader* reader = nullptr;

    // Signed 16-bit stereo at 48 kHz in and out, pushed by the input;
    // V/T in SPLIT without trigger; the input on, WAV and UART receive off.
    void make_settings()
    {
        log.reset(new LogPanel(nullptr));
        settings = new Settings(log.get());
        log->set_settings(settings);
        set_format(16, QAudioFormat::SignedInt, 48000, 2);
        karvelith_test::set_plain_capture(*settings, CH_SPLIT);
        settings->in_push = -1;
        settings->uart_rx_active = 0;
        settings->in_power = 1;
    }

    // The output format follows the input's, as in loopback.
    void set_format(int bits, int sign, int rate, int channels)
    {
        karvelith_test::set_in_format(*settings, bits, sign, rate, channels);
        karvelith_test::set_out_format(*settings, bits, sign, rate, channels);
    }

    void make_engines()
    {
        owner = new ReaderOwner;
        gen = new AudioGenerator(settings, log.get(), owner);
        reader = new AudioReader(settings, log.get(), gen, owner);
    }

    void release()
    {
        delete owner;
        owner = nullptr;
        gen = nullptr;
        reader = nullptr;
        delete settings;
        settings = nullptr;
        log.reset();
    }
};

#endif
