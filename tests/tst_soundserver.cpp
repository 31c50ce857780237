// The main window with a sound server of its own, which the test takes away
// and brings back on the same socket: a switch-on works again once the
// server is back, and says plainly that it is away meanwhile.

#include "app/soundserver.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/appfixture.h"
#include "tests/soundtestmain.h"

#include <QAudioInput>
#include <QAudioOutput>
#include <QComboBox>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace karvelith_test;

class TestSoundServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void start_without_a_sound_server_then_with_it_data();
    void start_without_a_sound_server_then_with_it();
    void later_start_with_the_server();
    void switch_on_after_the_server_returns_data();
    void switch_on_after_the_server_returns();

private:
    bool pulse(const QString& command);
    static bool child() { return qEnvironmentVariableIsSet("KARVELITH_TEST_CHILD"); }
    // Runs one test function of this program in a process of its own.
    void run_child(const QString& function, const QByteArray& server);
    bool running(const QString& side) const;

    QTemporaryDir server_dir;
    std::unique_ptr<MainWindow> w;
};

bool TestSoundServer::pulse(const QString& command)
{
    return QProcess::execute(qEnvironmentVariable("KARVELITH_RIG_PULSE"), {command, server_dir.path()}) == 0;
}

bool TestSoundServer::running(const QString& side) const
{
    if (side == "IN")
        return w->mic && w->mic->state() == QAudio::ActiveState && w->ar->pcm1.size() > 0;
    return w->out && (w->out->state() == QAudio::ActiveState || w->out->state() == QAudio::IdleState)
           && w->out->error() == QAudio::NoError;
}

void TestSoundServer::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("KARVELITH_RIG_PULSE"))
        QSKIP("needs the test rig's sound server script");
    // A server of this test's own: the rig's serves the other tests.
    QVERIFY(server_dir.isValid());
    // A child run of this program is given its sound server, or none.
    if (child())
        return;
    QVERIFY(pulse("start"));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server_dir.path()) + "/pulse/native");
}

void TestSoundServer::cleanupTestCase()
{
    w.reset();
    if (!qEnvironmentVariableIsEmpty("KARVELITH_RIG_PULSE") && !child())
        pulse("stop");
}

void TestSoundServer::cleanup()
{
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!child()) {
        remove_settings();
        pulse("start");
    }
}

void TestSoundServer::start_without_a_sound_server_then_with_it_data()
{
    QTest::addColumn<QStringList>("stored");  // the settings file; none for a first run
    QTest::addColumn<QStringList>("saved");   // key lines saved at close
    QTest::addColumn<QString>("in_entry");    // the IN device combo's text
    QTest::newRow("first run") << QStringList()
                               << QStringList{"IN-bits:16",    "IN-type:1",   "IN-endian:1",    "IN-rate:48000",
                                              "IN-channels:2", "OUT-bits:16", "OUT-rate:48000", "OUT-channels:2"}
                               << QString();
    QTest::newRow("stored devices and format")
        << QStringList{"IN-dev:karvelith_sink.monitor", "IN-bits:32",    "IN-rate:44100", "IN-channels:1",
                       "OUT-dev:karvelith_sink",        "OUT-rate:22050"}
        << QStringList{"IN-dev:karvelith_sink.monitor", "IN-bits:32",     "IN-rate:44100", "IN-channels:1",
                       "OUT-dev:karvelith_sink",        "OUT-rate:22050", "OUT-channels:2"}
        << "[karvelith_sink.monitor]";
}

void TestSoundServer::run_child(const QString& function, const QByteArray& server)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KARVELITH_TEST_CHILD", "1");
    env.insert("PULSE_SERVER", QString::fromLocal8Bit(server));
    // Without a server, no ALSA device either: no audio device at all.
    if (server.endsWith("/no-server"))
        env.insert("ALSA_CONFIG_PATH", qEnvironmentVariable("KARVELITH_TEST_DATA") + "/no-alsa.conf");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {function});
    QVERIFY(run.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(run.readAll());
    QVERIFY2(run.exitCode() == 0 && out.contains("PASS   : TestSoundServer::" + function.section(':', 0, 0) + "("),
             qPrintable(out));
}

void TestSoundServer::start_without_a_sound_server_then_with_it()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, saved);
    QFETCH(QString, in_entry);
    if (!child()) {
        // Each start in a process of its own: a back end that never had a
        // server does not look for one again.
        if (!stored.isEmpty())
            write_settings(stored);
        run_child(QStringLiteral("start_without_a_sound_server_then_with_it:") + QTest::currentDataTag(),
                  "unix:" + QFile::encodeName(server_dir.path()) + "/no-server");
        run_child(QStringLiteral("later_start_with_the_server"), qgetenv("PULSE_SERVER"));
        return;
    }
    w.reset(new MainWindow(nullptr));
    w->show();
    QCOMPARE(w->pnl_audioin->findChild<QComboBox*>("cmb_device")->currentText(), in_entry);
    // The screen reads a true channel count and a positive division.
    const QString volt = w->pnl_display->txt_volt;
    QVERIFY2(volt.contains(QRegularExpression("V/div: [1-9][0-9]*\\.\\d{3} mV    channels: [12] ")), qPrintable(volt));
    // A stored name is kept for the next start (a first run has none).
    if (!stored.isEmpty())
        QVERIFY(
            log_lines(*w).contains("W No audio input device; keeping 'karvelith_sink.monitor' for the next start."));
    w->close();
    for (const QString& line : saved) {
        const QString key = line.left(line.indexOf(':'));
        QCOMPARE(key + ':' + settings_value(settings_path(), key), line);
    }
}

void TestSoundServer::later_start_with_the_server()
{
    if (!child())
        QSKIP("run by start_without_a_sound_server_then_with_it");
    w.reset(new MainWindow(nullptr));
    w->show();
    for (const QString& line : log_lines(*w))
        QVERIFY2(!line.startsWith("C ") && !line.startsWith("W No audio"), qPrintable(line));
    QCOMPARE(w->pnl_audioin->findChild<QComboBox*>("cmb_device")->currentText(), QString("karvelith_sink.monitor"));
    QVERIFY(w->settings->in_bits > 0 && w->settings->in_rate > 0 && w->settings->in_channels > 0);
    w->pnl_audioin->btn_power->click();
    QTRY_VERIFY_WITH_TIMEOUT(running("IN"), 10000);
    w->pnl_audioin->btn_power->click();
}

void TestSoundServer::switch_on_after_the_server_returns_data()
{
    QTest::addColumn<QString>("side");
    QTest::newRow("IN") << "IN";
    QTest::newRow("OUT") << "OUT";
}

void TestSoundServer::switch_on_after_the_server_returns()
{
    QFETCH(QString, side);
    if (child())
        QSKIP("the parent's part");
    write_settings({"IN-push:-1", "CTR-timebase-dt:10", "SET-mode-channel:1", "OUT-push:-1"});
    w.reset(new MainWindow(nullptr));
    w->show();
    QPushButton* power = side == "IN" ? w->pnl_audioin->btn_power : w->pnl_generator->btn_power;
    const QString away = "W No sound server answers: switch " + side + " on again once it runs.";

    power->click();
    QTRY_VERIFY_WITH_TIMEOUT(running(side), 10000);

    // A running input fails and switches itself off; an output that
    // reports nothing is switched off by hand.
    QVERIFY(pulse("stop"));
    if (side == "IN") {
        QTRY_VERIFY_WITH_TIMEOUT(!power->isChecked(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(log_lines(*w).contains(away), 10000);
    } else {
        power->click();
        QTRY_VERIFY_WITH_TIMEOUT(!power->isChecked() && !w->out, 10000);
    }

    // Away for longer than the back end's own attempt to connect again.
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::watch()->may_reconnect(), 15000);
    int from = log_lines(*w).size();
    power->click();
    QTRY_VERIFY2_WITH_TIMEOUT(log_since(*w, from).contains(away),
                              qPrintable(log_since(*w, from).join(QLatin1Char('\n'))), 10000);
    // The input fails at once, the output when its stream reports.
    QTRY_VERIFY_WITH_TIMEOUT(w->pnl_display->err_text.startsWith(side) && w->pnl_display->err_text.contains("ERROR"),
                             10000);
    if (side == "IN")
        QCOMPARE(w->pnl_display->err_text, side + " ERROR: NO SOUND SERVER");
    if (power->isChecked())
        power->click();
    QTRY_VERIFY_WITH_TIMEOUT(!power->isChecked() && !w->mic && !w->out, 10000);

    // Back on the same socket: the next switch-on works in this same run.
    QVERIFY(pulse("start"));
    from = log_lines(*w).size();
    power->click();
    QTRY_VERIFY_WITH_TIMEOUT(running(side), 10000);
    QVERIFY(power->isChecked());
    QVERIFY2(log_since(*w, from).contains("N " + side + " on"
                                          + (side == "IN" ? " [WAV-REC: off; OUT(LOOPBACK): off]." : ".")),
             qPrintable(log_since(*w, from).join('\n')));
}

KARVELITH_SOUND_TEST_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
