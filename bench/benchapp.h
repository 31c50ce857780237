#ifndef KARVELITH_BENCH_BENCHAPP_H
#define KARVELITH_BENCH_BENCHAPP_H

#include "core/logpanel.h"
#include "core/settings.h"

#include <QApplication>

// What every benchmark starts with: the application (offscreen unless a
// display or a platform is chosen), the message log and the settings record
// that reads its defaults from the sound server.
struct BenchApp {
    BenchApp(int& argc, char** argv) : app(choose_platform(argc), argv), log(nullptr), settings(&log)
    {
        log.set_settings(&settings);
    }

    static int& choose_platform(int& argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    QApplication app;
    LogPanel log;
    Settings settings;
};

#endif
