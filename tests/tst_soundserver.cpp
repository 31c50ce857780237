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
    void switch_on_after_the_server_returns_data();
    void switch_on_after_the_server_returns();

private:
    bool pulse(const QString& command);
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
    QVERIFY(pulse("start"));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server_dir.path()) + "/pulse/native");
}

void TestSoundServer::cleanupTestCase()
{
    w.reset();
    if (!qEnvironmentVariableIsEmpty("KARVELITH_RIG_PULSE"))
        pulse("stop");
}

void TestSoundServer::cleanup()
{
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    remove_settings();
    pulse("start");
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
    QTRY_VERIFY2_WITH_TIMEOUT(log_since(*w, from).contains(away), qPrintable(log_since(*w, from).join(QLatin1Char('\n'))), 10000);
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
    QVERIFY2(log_since(*w, from).contains("N " + side + " on" + (side == "IN" ? " [WAV-REC: off; OUT(LOOPBACK): off]." : ".")),
             qPrintable(log_since(*w, from).join('\n')));
}

KARVELITH_SOUND_TEST_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
