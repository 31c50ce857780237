#ifndef KARVELITH_TESTS_PANELTEST_H
#define KARVELITH_TESTS_PANELTEST_H

// Shared by the panel tests: the log as lines, the driver of the modal
// dialogs a panel opens, the look of a panel in a dock, what a commit
// changes in the saved settings, and a panel that commits every change.

#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/loglines.h"
#include "tests/modaldriver.h"
#include "tests/panellook.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace karvelith_test {

// The lines of the settings file the record saves to the path; none when it
// cannot be saved or read back.
inline QStringList saved_lines(Settings& settings, const QString& path)
{
    if (!settings.save(path))
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// The keys whose saved lines differ between two saves, in file order.
inline QStringList changed_keys(const QStringList& before, const QStringList& after)
{
    QStringList keys;
    for (int i = 0; i < qMin(before.size(), after.size()); ++i)
        if (before[i] != after[i])
            keys << after[i].section(QLatin1Char(':'), 0, 0);
    return keys;
}

// A panel as the main window holds it: a real record and log, and every
// change committed at once; a folder for saved settings. A test class
// derives from it beside QObject, calls make_record() from init() and
// release() from cleanup().
template <class Panel>
struct CommittingPanelFixture {
    std::unique_ptr<LogPanel> log;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Panel> panel;
    QTemporaryDir dir;

    void make_record()
    {
        log.reset(new LogPanel(nullptr));
        settings.reset(new Settings(log.get()));
        log->set_settings(settings.get());
    }

    Panel* make_panel()
    {
        panel.reset(new Panel(settings.get(), log.get(), nullptr));
        QObject::connect(panel.get(), &Panel::changed, panel.get(), &Panel::commit);
        return panel.get();
    }

    void release()
    {
        panel.reset();
        settings.reset();
        log.reset();
    }
};

}  // namespace karvelith_test

#endif
