#ifndef KARVELITH_TESTS_SCOPEFIXTURE_H
#define KARVELITH_TESTS_SCOPEFIXTURE_H

// The screen's tests build the same parts the main window builds: a real
// log, settings record, capture engine and screen.

#include "core/logpanel.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/formatpreset.h"

#include <QtTest>

#include <memory>

// Starts from a signed 16-bit mono input at 44.1 kHz, 100 ms per sweep,
// V/T on channel 1 without trigger, ten divisions each way at 100 mV peak,
// nothing running, and a 12-pixel font so that the margins are 16 pixels.
// A test sets what else it needs, then makes the reader and the screen.
struct ScopeFixture {
    LogPanel log{nullptr};
    Settings settings{&log};
    std::unique_ptr<AudioReader> reader;
    std::unique_ptr<DisplayPanel> display;

    ScopeFixture()
    {
        log.set_settings(&settings);
        settings.font.setPixelSize(12);
        karvelith_test::set_in_format(settings, 16, QAudioFormat::SignedInt, 44100, 1);
        karvelith_test::set_plain_capture(settings, CH1);
        settings.timebase_dt = 100;
        settings.display_t_divs = 10;
        settings.display_v_divs = 10;
        settings.voltage_v_pk = 100;
        settings.in_power = 0;
        DisplayPanel::stored_channel = 0;
    }

    void make_reader() { reader.reset(new AudioReader(&settings, &log, nullptr, nullptr)); }

    // Applies the settings to the reader, then builds the screen at w x h.
    DisplayPanel* make_display(int w, int h)
    {
        reader->reset();
        display.reset(new DisplayPanel(&settings, &log, reader.get(), nullptr));
        display->resize(w, h);
        return display.get();
    }

    bool show_display()
    {
        display->show();
        return QTest::qWaitForWindowExposed(display.get());
    }
};

#endif
