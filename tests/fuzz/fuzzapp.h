#ifndef KARVELITH_TESTS_FUZZ_FUZZAPP_H
#define KARVELITH_TESTS_FUZZ_FUZZAPP_H

// Shared start-up of the fuzz targets: an offscreen application (the settings
// record takes its font from it), no sound server (the record asks for the
// default devices once), and a private folder for the files a target writes.

#include "core/settings.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QApplication* app()
{
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("PULSE_SERVER", "unix:/nonexistent/karvelith-fuzz");
        qputenv("ALSA_CONFIG_PATH", "/dev/null");
        static int argc = 1;
        static char name[] = "karvelith-fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return instance;
}

// The defaults every input starts from, made once.
inline const Settings& pristine()
{
    app();
    static const Settings* settings = new Settings(nullptr);
    return *settings;
}

inline QString folder()
{
    static const QString path = [] {
        const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString dir = QStringLiteral("%1/karvelith-fuzz-%2").arg(base).arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        return dir;
    }();
    return path;
}

inline QString put_file(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = folder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

inline QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A finding that is not a crash: report it and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "karvelith fuzz: %s\n", what);
    std::abort();
}

// Takes bytes off the front of the input for the target's choices.
struct Input {
    const uint8_t* data;
    size_t size;

    unsigned take(unsigned n_values)
    {
        if (size == 0 || n_values == 0)
            return 0;
        const unsigned v = data[0] % n_values;
        ++data;
        --size;
        return v;
    }
    uint32_t take32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | take(256);
        return v;
    }
};

}  // namespace fuzz

#endif
