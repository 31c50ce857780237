#ifndef KARVELITH_TESTS_DEVICEPANELFIXTURE_H
#define KARVELITH_TESTS_DEVICEPANELFIXTURE_H

// What the tests of the input and the output panel share: a real log and
// settings record, a host widget standing in for the dock, the panel's
// widgets found by their names, the set-ups of the commit's checks and of a
// format no stream can use, and the sound server the rig provides.

#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/loglines.h"

#include <QAbstractButton>
#include <QAudioFormat>
#include <QComboBox>
#include <QObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <memory>

struct DevicePanelFixture {
    std::unique_ptr<QWidget> host;  // the dock: parent of panel and streams
    std::unique_ptr<LogPanel> log;
    std::unique_ptr<Settings> settings;
    QWidget* panel = nullptr;

    // No sound server at all: the run registered as <name>_no_audio.
    static bool no_audio() { return qEnvironmentVariableIntValue("KARVELITH_EXPECT_NO_AUDIO") == 1; }
    // The rig's null sink; empty outside the rig and without a server.
    static QString sink() { return no_audio() ? QString() : qEnvironmentVariable("KARVELITH_RIG_SINK"); }

    void make_settings()
    {
        log.reset(new LogPanel(nullptr));
        settings.reset(new Settings(log.get()));
        log->set_settings(settings.get());
        host.reset(new QWidget);
    }

    void release()
    {
        host.reset();  // the panel and any stream with it
        panel = nullptr;
        settings.reset();
        log.reset();
    }

    // Each log line as "L text", L the level letter.
    QStringList log_lines() const { return karvelith_test::log_lines(*log); }

    template <class W>
    W* widget(const char* name) const
    {
        W* w = panel->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    QComboBox* combo(const char* name) const { return widget<QComboBox>(name); }
    QSpinBox* push() const { return widget<QSpinBox>("spn_push"); }

    // Texts of a combo's entries, the separator as "--".
    static QStringList texts(const QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << (c->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                        ? QStringLiteral("--")
                        : c->itemText(i));
        return out;
    }

    // The data of the selected entry, or -1000 when none is selected.
    static int shown(const QComboBox* c) { return c->currentIndex() < 0 ? -1000 : c->currentData().toInt(); }

    // Chooses the entry holding the value, as a user picking it would.
    static void choose(QComboBox* c, int value)
    {
        for (int i = 0; i < c->count(); ++i) {
            if (c->itemData(i).isValid() && c->itemData(i).toInt() == value) {
                c->setCurrentIndex(i);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("%1 lists no %2").arg(c->objectName()).arg(value)));
    }

    // "cmb_bits=8", "spn_push=20", "rdb_mono" (clicked).
    void apply(const QString& edit) const
    {
        const QStringList parts = edit.split(QLatin1Char('='));
        const QByteArray name = parts.at(0).toLatin1();
        if (name.startsWith("cmb_"))
            choose(combo(name.constData()), parts.at(1).toInt());
        else if (name == "spn_push")
            push()->setValue(parts.at(1).toInt());
        else
            widget<QRadioButton>(name.constData())->click();
    }

    // What the commit's checks then find: the size and the rate added to
    // their lists as a device reporting them would, both chosen, FLOAT (which
    // a reset to 16 bits must undo) and an empty log.
    void prepare_commit(int bits, int rate) const
    {
        QComboBox* size = combo("cmb_bits");
        if (size->findData(bits) < 0)
            size->insertItem(0, QString::number(bits), bits);
        QComboBox* rates = combo("cmb_rate");
        if (rates->findData(rate) < 0)
            rates->insertItem(0, QString::number(rate), rate);
        choose(size, bits);
        choose(rates, rate);
        apply(QStringLiteral("cmb_type=3"));
        log->txt_log->clear();
    }

    // A format combo left without a selection, as no stream can use, and an
    // empty log.
    void clear_selection(const QString& name) const
    {
        combo(name.toLatin1().constData())->setCurrentIndex(-1);
        log->txt_log->clear();
    }

    // A stream the panel built: the host's child, in signed 16-bit
    // little-endian PCM.
    template <class Stream>
    void check_s16_stream(const Stream* stream, int rate, int channels) const
    {
        QCOMPARE(stream->parent(), host.get());
        const QAudioFormat f = stream->format();
        QCOMPARE(f.codec(), QStringLiteral("audio/pcm"));
        QCOMPARE(f.sampleSize(), 16);
        QCOMPARE(f.sampleType(), QAudioFormat::SignedInt);
        QCOMPARE(f.byteOrder(), QAudioFormat::LittleEndian);
        QCOMPARE(f.sampleRate(), rate);
        QCOMPARE(f.channelCount(), channels);
    }
};

// Skips a test that needs the rig's sound server where there is none.
#define NEED_SERVER()                                                                                                  \
    do {                                                                                                               \
        if (DevicePanelFixture::sink().isEmpty())                                                                      \
            QSKIP("needs the test rig's sound server");                                                                \
    } while (false)

// The base of a panel's test class: a fresh record, log and host before
// every test, all released after it.
class DevicePanelTestBase : public QObject, public DevicePanelFixture
{
    Q_OBJECT

private slots:
    void init() { make_settings(); }
    void cleanup() { release(); }
};

// The test class of one panel, which it builds as the dock holds it.
template <class Panel>
class DevicePanelTest : public DevicePanelTestBase
{
protected:
    Panel* make_panel()
    {
        Panel* p = new Panel(settings.get(), log.get(), host.get());
        panel = p;
        return p;
    }

    // Commits as the main window's start does: the log holds the messages,
    // and no change is reported.
    void commit_quietly(const QStringList& messages)
    {
        Panel* p = static_cast<Panel*>(panel);
        QSignalSpy spy(p, &Panel::changed);
        p->commit();
        QCOMPARE(log_lines(), messages);
        QCOMPARE(spy.count(), 0);
    }
};

// A second null sink on the rig's server while a test program runs, so that
// there are two devices of each direction to choose between.
class SecondSink
{
public:
    static const char* name() { return "karvelith_panel_second"; }

    bool load()
    {
        QProcess p;
        p.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=%1").arg(QLatin1String(name())), QStringLiteral("rate=44100"),
                 QStringLiteral("channels=1"), QStringLiteral("format=s24le")});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return false;
        module = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        return !module.isEmpty();
    }

    void unload()
    {
        if (module.isEmpty())
            return;
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
        module.clear();
    }

private:
    QString module;
};

#endif
