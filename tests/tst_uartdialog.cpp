// The UART tester dialog driven through its own widgets, with the real
// settings record, log, line engines and files.

#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "tests/enginefixture.h"
#include "tests/loglines.h"
#include "tests/modaldriver.h"
#include "tests/soundtestmain.h"
#include "uart/uartdialog.h"
#include "uart/uartrx.h"
#include "uart/uarttx.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using karvelith_test::ModalDriver;
using karvelith_test::SeenDialog;

namespace {

// Reads the log through the shared test helper, so every test splits lines the same way.
QStringList log_lines(const LogPanel* log)
{
    return karvelith_test::log_lines(*log);
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<unreadable>", so a missing file can be told apart
    // from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Types text as key presses, also characters beyond ASCII.
void type(QWidget* widget, const QString& text)
{
    // Each character goes out as its own key event with Key_unknown and the character as its text,
    // so the widget inserts characters that have no key code, such as é or €.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A click where a user clicks a check box: on its indicator, at the left
// (the box may be wider than its indicator and text).
void click(QCheckBox* box)
{
    // Six pixels from the left at half height hits the indicator, not empty space to the right of
    // the text.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// True only when the file opened and every byte was written.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether the button shows the picture at path. Without the picture both are
// empty and the check tells nothing; rec_icons_differ() says whether it can.
bool shows(const QAbstractButton* button, const char* path)
{
    // The two icons are compared as 16x16 images rendered from each.
    const QIcon expected(QString::fromLatin1(path));
    return button->icon().pixmap(16, 16).toImage() == expected.pixmap(16, 16).toImage();
}

bool rec_icons_differ()
{
    const QImage off = QIcon(QStringLiteral(":/res/rec-off.png")).pixmap(16, 16).toImage();
    const QImage ready = QIcon(QStringLiteral(":/res/rec-ready.png")).pixmap(16, 16).toImage();
    const QImage on = QIcon(QStringLiteral(":/res/rec-on.png")).pixmap(16, 16).toImage();
    // All three pictures must load and be pairwise different for the icon checks in recording() to
    // tell the states apart.
    return !off.isNull() && !ready.isNull() && !on.isNull() && off != ready && ready != on && off != on;
}

}  // namespace

class TestUartDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void line_settings_load_and_commit_data();
    void line_settings_load_and_commit();
    void edits_emit_changed_data();
    void edits_emit_changed();
    void commit_moves_a_running_receiver();
    void channel_boxes_follow_formats_data();
    void channel_boxes_follow_formats();
    void transmit_enabled_by_out_mode_data();
    void transmit_enabled_by_out_mode();

    void transmit_data();
    void transmit();
    void tx_hex_toggle_converts_line_data();
    void tx_hex_toggle_converts_line();

    void received_bytes_show_data();
    void received_bytes_show();
    void codec_change_redraws();
    void character_cut_by_a_redraw_completes();
    void unknown_stored_codec_falls_back_to_utf8();
    void unknown_chosen_codec_falls_back_to_utf8();
    void scrolling_data();
    void scrolling();
    void wrap_data();
    void wrap();
    void endless_line_keeps_the_view_answering_data();
    void endless_line_keeps_the_view_answering();

    void file_dialogs_data();
    void file_dialogs();
    void save_data();
    void save();
    void recording();
    void recording_with_receiver_running();
    void record_file_that_cannot_open();
    void record_write_failure_reported_once_per_recording();
    void close_button_reports_hidden();
    void every_hide_reports_hidden_data();
    void every_hide_reports_hidden();

    void loopback_through_the_engines_data();
    void loopback_through_the_engines();

private:
    // Builds the dialog from the current settings and starts counting changed().
    void make_dialog();
    // On the codec, with the hexadecimal view of one side on or off.
    void make_dialog(const QString& codec, int Settings::*hex_view, bool hex);
    // A missing widget aborts the whole run through qFatal, before a null pointer can be used.
    template <class T>
    T* child(const char* name) const
    {
        T* w = dlg->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    // Feeds bytes as if the receiver had decoded them.
    void receive(const QByteArray& bytes);
    QString view() const { return child<QTextEdit>("txt_rx")->toPlainText(); }
    void select_codec(const QString& name);

    // Each of these is created in init() and deleted in cleanup(), so every test function starts
    // fresh.
    LogPanel* log = nullptr;
    Settings* settings = nullptr;
    UartTx* tx = nullptr;
    UartRx* rx = nullptr;
    UartDialog* dlg = nullptr;
    // Created with the dialog, and destroyed before the dialog in cleanup().
    std::unique_ptr<QSignalSpy> changed;
    // Holds the files the tests write; they are removed with it.
    std::unique_ptr<QTemporaryDir> dir;
};

// The log is made first because the settings are built with it, and the log is then pointed back
// at the settings.
void TestUartDialog::init()
{
    log = new LogPanel(nullptr);
    settings = new Settings(log);
    log->set_settings(settings);
    settings->in_channels = 2;
    settings->out_channels = 2;
    settings->out_mode = OUT_MODE_DEVICE;
    // With no record file named, the record button starts disabled; recording() and file_dialogs()
    // rely on that.
    settings->uart_view_rx_file.clear();
    tx = new UartTx(settings, nullptr);
    tx->reset(65535, 0);
    rx = new UartRx(settings, nullptr);
    dir.reset(new QTemporaryDir);
    // Every file test writes under this directory, so it must exist.
    QVERIFY(dir->isValid());
}

// Deletion runs in reverse order of dependence. The spy goes before the dialog it watches, and the
// dialog before the receiver, transmitter, settings and log it was given.
void TestUartDialog::cleanup()
{
    changed.reset();
    delete dlg;
    dlg = nullptr;
    delete rx;
    delete tx;
    delete settings;
    delete log;
    dir.reset();
}

// A fixed size gives the scroll and wrap tests a viewport that is narrower than their text.
void TestUartDialog::make_dialog()
{
    dlg = new UartDialog(settings, log, rx, tx, nullptr);
    changed.reset(new QSignalSpy(dlg, &UartDialog::changed));
    dlg->resize(760, 420);
}

// hex_view points at either the transmit or the receive hex setting, so one helper serves both
// sides.
void TestUartDialog::make_dialog(const QString& codec, int Settings::*hex_view, bool hex)
{
    settings->uart_view_codec = codec;
    settings->*hex_view = hex ? 1 : 0;
    make_dialog();
}

// The bytes of one capture block, then the event loop's turn, in which the
// view takes them.
void TestUartDialog::receive(const QByteArray& bytes)
{
    // One received() signal per byte, each passing the address of that byte, as the receiver sends
    // them one at a time.
    for (const char c : bytes)
        emit rx->received(&c);
    QCoreApplication::processEvents();
}

void TestUartDialog::select_codec(const QString& name)
{
    QComboBox* box = child<QComboBox>("cmb_codec");
    // Codec names are looked up as the combo box shows them.
    const int index = box->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    box->setCurrentIndex(index);
}

// ---- line settings ----------------------------------------------------------

void TestUartDialog::line_settings_load_and_commit_data()
{
    // Stored line settings, and the text the speed combo box should show; it is empty when no item
    // matches.
    QTest::addColumn<int>("bps");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("tx_ch");
    QTest::addColumn<int>("rx_ch");
    QTest::addColumn<QString>("shown_bps");

    QTest::newRow("57600 8N1") << 57600 << 8 << 0 << 1 << 1 << 2 << "57600";
    QTest::newRow("56000 5 bits parity 3 stop") << 56000 << 5 << 1 << 3 << 2 << 1 << "56000";
    QTest::newRow("300 7 bits no stop") << 300 << 7 << 0 << 0 << 2 << 2 << "300";
    // No item is current; commit keeps the stored speed, never 0.
    QTest::newRow("unlisted speed") << 12345 << 8 << 0 << 1 << 1 << 1 << "";
}

// Loads the stored line settings into the widgets, then checks that commit() writes every one of
// them back.
void TestUartDialog::line_settings_load_and_commit()
{
    QFETCH(int, bps);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(int, tx_ch);
    QFETCH(int, rx_ch);
    QFETCH(QString, shown_bps);

    settings->uart_bps = bps;
    settings->uart_bits = bits;
    settings->uart_parity = parity;
    settings->uart_stop = stop;
    settings->uart_tx_ch = tx_ch;
    settings->uart_rx_ch = rx_ch;
    make_dialog();
    // Filling the widgets from the settings is not an edit: nothing is emitted.
    QCOMPARE(changed->count(), 0);
    QCOMPARE(child<QComboBox>("cmb_bps")->currentText(), shown_bps);
    QCOMPARE(child<QSpinBox>("spn_bits")->value(), bits);
    QCOMPARE(child<QCheckBox>("chk_parity")->isChecked(), parity != 0);
    QCOMPARE(child<QSpinBox>("spn_stop")->value(), stop);
    QCOMPARE(child<QComboBox>("cmb_tx_ch")->currentData().toInt(), tx_ch);
    QCOMPARE(child<QComboBox>("cmb_rx_ch")->currentData().toInt(), rx_ch);

    // Every field is overwritten with a wrong value so that commit() has to write each one. For
    // the unlisted speed the stored value stays, because commit() keeps it when no item is
    // selected.
    settings->uart_bps = shown_bps.isEmpty() ? bps : 1;
    settings->uart_bits = settings->uart_parity = settings->uart_stop = -1;
    settings->uart_tx_ch = settings->uart_rx_ch = -1;
    dlg->commit();
    QCOMPARE(settings->uart_bps, bps);
    QCOMPARE(settings->uart_bits, bits);
    QCOMPARE(settings->uart_parity, parity);
    QCOMPARE(settings->uart_stop, stop);
    QCOMPARE(settings->uart_tx_ch, tx_ch);
    QCOMPARE(settings->uart_rx_ch, rx_ch);

    // The line engines then compute a bit length from it.
    tx->reset(65535, 0);
    rx->reset(65535, 0.5);
    // Integer division, so the bit length is a whole number of frames.
    QCOMPARE(tx->bit_frames, settings->out_rate / bps);
    // The receiver divides its rate by the timebase ratio before dividing by the speed.
    QCOMPARE(rx->bit_frames, settings->in_rate / settings->timebase_ratio / bps);
}

void TestUartDialog::edits_emit_changed_data()
{
    // A widget name, the value to set, and the settings field that commit() should then hold.
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("key");

    QTest::newRow("bits") << "spn_bits" << 6 << "bits";
    QTest::newRow("parity") << "chk_parity" << 1 << "parity";
    QTest::newRow("stop") << "spn_stop" << 2 << "stop";
    // The speed item is found by its data, so 74480 must be one of the listed speeds.
    QTest::newRow("speed") << "cmb_bps" << 74480 << "bps";
    QTest::newRow("tx channel") << "cmb_tx_ch" << 2 << "tx_ch";
    QTest::newRow("rx channel") << "cmb_rx_ch" << 2 << "rx_ch";
}

// Each edit emits changed() once; only commit() writes the line settings.
void TestUartDialog::edits_emit_changed()
{
    QFETCH(QString, widget);
    QFETCH(int, value);
    QFETCH(QString, key);

    make_dialog();
    QObject* w = dlg->findChild<QObject*>(widget);
    // The widget's type decides how it is set. A check box is clicked, so the parity row's value
    // of 1 is reached from an unchecked box.
    if (QSpinBox* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(value);
    else if (QCheckBox* box = qobject_cast<QCheckBox*>(w))
        click(box);
    else if (QComboBox* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(combo->findData(value));
    else
        QFAIL("no such widget");
    QCOMPARE(changed->count(), 1);

    // Maps each row's key to its settings field through a member pointer.
    const QMap<QString, int Settings::*> keys = {{"bits", &Settings::uart_bits},   {"parity", &Settings::uart_parity},
                                                 {"stop", &Settings::uart_stop},   {"bps", &Settings::uart_bps},
                                                 {"tx_ch", &Settings::uart_tx_ch}, {"rx_ch", &Settings::uart_rx_ch}};
    int Settings::*member = keys.value(key);
    // The edit has not reached the settings yet; only commit() writes it.
    QVERIFY(settings->*member != value);
    dlg->commit();
    QCOMPARE(settings->*member, value);
}

void TestUartDialog::commit_moves_a_running_receiver()
{
    make_dialog();
    // Index 1 is CH2.
    child<QComboBox>("cmb_rx_ch")->setCurrentIndex(1);
    dlg->commit();
    // A stopped receiver stays stopped when the receive channel changes.
    QCOMPARE(settings->uart_rx_active, 0);  // stays off

    settings->uart_rx_active = 1;
    dlg->commit();
    // A running receiver is moved to the committed channel: 1 becomes 2.
    QCOMPARE(settings->uart_rx_active, 2);
}

void TestUartDialog::channel_boxes_follow_formats_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("output");

    QTest::newRow("transmit") << "cmb_tx_ch" << true;
    QTest::newRow("receive") << "cmb_rx_ch" << false;
}

// With one channel the CH2 item is greyed and CH1 is forced. With two channels again CH2 can be
// picked, but the forced CH1 stays selected.
void TestUartDialog::channel_boxes_follow_formats()
{
    QFETCH(QString, box);
    QFETCH(bool, output);

    settings->uart_tx_ch = settings->uart_rx_ch = 2;
    make_dialog();
    QComboBox* combo = dlg->findChild<QComboBox*>(box);
    QStandardItem* ch2 = qobject_cast<QStandardItemModel*>(combo->model())->item(1);
    // A reference to the output count for the transmit box and the input count for the receive
    // box, so each change below goes into the settings.
    int& channels = output ? settings->out_channels : settings->in_channels;

    channels = 1;
    dlg->reset();
    QCOMPARE(combo->currentText(), QString("CH1"));
    QVERIFY(!ch2->isEnabled());
    // Forcing CH1 emits changed() once. Re-enabling CH2 later emits nothing, so the count stays at
    // 1.
    QCOMPARE(changed->count(), 1);  // the main window commits CH1
    // A user cannot pick it: the key press skips the disabled item.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 0);

    channels = 2;
    dlg->reset();
    QVERIFY(ch2->isEnabled());
    QCOMPARE(combo->currentText(), QString("CH1"));
    QCOMPARE(changed->count(), 1);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 1);
}

void TestUartDialog::transmit_enabled_by_out_mode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("off") << int(OUT_MODE_OFF) << false;
    QTest::newRow("device") << int(OUT_MODE_DEVICE) << true;
    QTest::newRow("loopback") << int(OUT_MODE_LOOPBACK) << true;
}

void TestUartDialog::transmit_enabled_by_out_mode()
{
    QFETCH(int, mode);
    QFETCH(bool, enabled);

    make_dialog();
    // The output mode is changed after the dialog is built; only reset() applies it to the send
    // button.
    settings->out_mode = mode;
    dlg->reset();
    QCOMPARE(child<QPushButton>("btn_tx_send")->isEnabled(), enabled);
}

// ---- transmitting -----------------------------------------------------------

void TestUartDialog::transmit_data()
{
    // Whether the line is read as hex pairs, the codec for text, what is typed, and the bytes that
    // must go out.
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");

    // Pairs are separated by spaces, and the digits may be in either case.
    QTest::newRow("hex pairs, mixed case") << true << "UTF-8"
                                           << "44 a3 FF" << QByteArray("\x44\xa3\xff");
    // A zero byte is sent as a byte; it does not end the line.
    QTest::newRow("hex with a zero byte") << true << "UTF-8"
                                          << "00 41" << QByteArray("\x00\x41", 2);
    QTest::newRow("text in UTF-8") << false << "UTF-8" << QString::fromUtf8("A\xc3\xa9") << QByteArray("A\xc3\xa9");
    // The same typed é is one byte in Latin-1 but two in UTF-8.
    QTest::newRow("text in Latin-1") << false << "ISO-8859-1" << QString::fromUtf8("A\xc3\xa9") << QByteArray("A\xe9");
    // With hex off, "44" goes out as its two ASCII characters.
    QTest::newRow("text looking like hex") << false << "UTF-8"
                                           << "44" << QByteArray("44");
}

// The transmitter's queue is compared with that of a second UartTx that was sent the expected
// bytes directly. Equal queues mean the dialog sent exactly those bytes.
void TestUartDialog::transmit()
{
    QFETCH(bool, hex);
    QFETCH(QString, codec);
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);

    // Eight data bits, set before the reset, so both transmitters frame the bytes the same way.
    settings->uart_bits = 8;
    tx->reset(65535, 0);
    make_dialog(codec, &Settings::uart_view_tx_hex, hex);
    QLineEdit* line = child<QLineEdit>("txt_tx");
    type(line, typed);
    QCOMPARE(line->text(), typed);
    QTest::mouseClick(child<QPushButton>("btn_tx_send"), Qt::LeftButton);
    // A send empties the line.
    QVERIFY(line->text().isEmpty());

    UartTx expected(settings, nullptr);
    expected.reset(65535, 0);
    expected.send(sent);
    QVERIFY(tx->queued() > 0);
    QCOMPARE(tx->pcm_queue, expected.pcm_queue);
}

void TestUartDialog::tx_hex_toggle_converts_line_data()
{
    // A codec, the hex state while typing, the line as typed, after one toggle of the hex box, and
    // after toggling it back.
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("hex");  // the box's state while typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("toggled");
    QTest::addColumn<QString>("toggled_back");

    // The doubled space is ignored, and each pair becomes one Latin-1 character. The way back
    // gives lower-case pairs with single spaces.
    QTest::newRow("hex pairs to Latin-1 text and back in lower case")
        << "ISO-8859-1" << true << "44 a3  FF" << QString::fromUtf8("D\xc2\xa3\xc3\xbf") << "44 a3 ff";
    // é is two bytes in UTF-8, so it becomes the two pairs c3 a9.
    QTest::newRow("UTF-8 text to pairs and back")
        << "UTF-8" << false << QString::fromUtf8("A \xc3\xa9") << "41 20 c3 a9" << QString::fromUtf8("A \xc3\xa9");
    QTest::newRow("empty line") << "UTF-8" << false << ""
                                << ""
                                << "";
}

void TestUartDialog::tx_hex_toggle_converts_line()
{
    QFETCH(QString, codec);
    QFETCH(bool, hex);
    QFETCH(QString, typed);
    QFETCH(QString, toggled);
    QFETCH(QString, toggled_back);

    make_dialog(codec, &Settings::uart_view_tx_hex, hex);
    QLineEdit* line = child<QLineEdit>("txt_tx");
    QCheckBox* box = child<QCheckBox>("chk_tx_hex");
    type(line, typed);
    click(box);
    QCOMPARE(line->text(), toggled);
    // Each toggle also stores the new hex state in the settings at once, without a commit.
    QCOMPARE(settings->uart_view_tx_hex, hex ? 0 : 1);
    click(box);
    QCOMPARE(line->text(), toggled_back);
    QCOMPARE(settings->uart_view_tx_hex, hex ? 1 : 0);
}

// ---- receiving --------------------------------------------------------------

void TestUartDialog::received_bytes_show_data()
{
    // The codec, the hex state, the bytes received, and the text the view must show.
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // Every byte becomes two lower-case hex digits and a space, including the last byte.
    QTest::newRow("CR LF A in hex") << "UTF-8" << true << QByteArray("\r\nA") << "0d 0a 41 ";
    QTest::newRow("zero and high bytes in hex") << "UTF-8" << true << QByteArray("\x00\xff\x00", 3) << "00 ff 00 ";
    QTest::newRow("two-byte UTF-8 letter")
        << "UTF-8" << false << QByteArray("\xc3\xa9t\xc3\xa9") << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
    QTest::newRow("three-byte UTF-8 sign")
        << "UTF-8" << false << QByteArray("\xe2\x82\xac!") << QString::fromUtf8("\xe2\x82\xac!");
    // A byte that is not valid UTF-8 shows as U+FFFD, and decoding goes on with the next byte.
    QTest::newRow("invalid UTF-8 byte") << "UTF-8" << false
                                        << QByteArray("\xff"
                                                      "A")
                                        << QString(QChar(0xfffd)) + "A";
    QTest::newRow("Latin-1 letter") << "ISO-8859-1" << false << QByteArray("\xe9") << QString::fromUtf8("\xc3\xa9");
    // Received markup is shown as plain characters and is never interpreted.
    QTest::newRow("markup stays text") << "UTF-8" << false << QByteArray("<b>x</b>&amp;") << "<b>x</b>&amp;";
    // A zero byte shows as a character and does not cut the text short.
    QTest::newRow("zero byte in text") << "UTF-8" << false
                                       << QByteArray("a\x00"
                                                     "b",
                                                     3)
                                       << QString("a") + QChar(0) + "b";
}

// Byte by byte as they arrive, and the same after a redraw of the whole view
// (Hex toggled twice).
void TestUartDialog::received_bytes_show()
{
    QFETCH(QString, codec);
    QFETCH(bool, hex);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    make_dialog(codec, &Settings::uart_view_rx_hex, hex);
    receive(bytes);
    QCOMPARE(view(), shown);
    QCheckBox* box = child<QCheckBox>("chk_rx_hex");
    click(box);
    click(box);
    QCOMPARE(view(), shown);
    // No bold tag in the HTML proves that the received markup was escaped.
    QVERIFY(!child<QTextEdit>("txt_rx")->toHtml().contains("<b>"));
}

// Switching the codec redraws the view from the bytes received so far, and the choice is stored at
// once.
void TestUartDialog::codec_change_redraws()
{
    settings->uart_view_codec = "ISO-8859-1";
    make_dialog();
    receive("\xc3\xa9");
    // Latin-1 shows each of the two UTF-8 bytes as its own character.
    QCOMPARE(view(), QString::fromUtf8("\xc3\x83\xc2\xa9"));  // "Ã©"
    select_codec("UTF-8");
    QCOMPARE(settings->uart_view_codec, QString("UTF-8"));
    QCOMPARE(view(), QString::fromUtf8("\xc3\xa9"));
    receive("\xc3\xa9");
    QCOMPARE(view(), QString::fromUtf8("\xc3\xa9\xc3\xa9"));

    // In hexadecimal mode the pairs stay.
    click(child<QCheckBox>("chk_rx_hex"));
    select_codec("ISO-8859-1");
    // In hex mode the codec has no effect on what is shown.
    QCOMPARE(view(), QString("c3 a9 c3 a9 "));
    click(child<QCheckBox>("chk_rx_hex"));
    QCOMPARE(view(), QString::fromUtf8("\xc3\x83\xc2\xa9\xc3\x83\xc2\xa9"));
    // A known codec logs nothing.
    QVERIFY(log_lines(log).isEmpty());
}

// A redraw between the two bytes of a letter keeps the first for the second.
void TestUartDialog::character_cut_by_a_redraw_completes()
{
    // A UTF-8 lead byte without its follower is held back and not shown.
    make_dialog();
    receive("x\xc3");
    QCOMPARE(view(), QString("x"));
    QCheckBox* box = child<QCheckBox>("chk_rx_hex");
    click(box);
    // The hex redraw does show the held byte.
    QCOMPARE(view(), QString("78 c3 "));
    click(box);
    receive("\xa9");
    // After redrawing twice the held byte is still pending, so a9 completes é and no replacement
    // character appears.
    QCOMPARE(view(), QString::fromUtf8("x\xc3\xa9"));
}

void TestUartDialog::unknown_stored_codec_falls_back_to_utf8()
{
    // A combo box of every codec name the toolkit reports, to prove that neither test name is
    // among them under the same exact matching.
    QComboBox probe;
    for (const QByteArray& name : QTextCodec::availableCodecs())
        probe.addItem(QString::fromLatin1(name));
    // Names are matched exactly: a name the toolkit knows in another case
    // is not found either.
    for (const QString name : {"NoSuchCodec", "utf-8"}) {
        QVERIFY(probe.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0);
        settings->uart_view_codec = name;
        log->txt_log->clear();
        make_dialog();
        // One log line names the codec that was not found and the UTF-8 fallback.
        QCOMPARE(log_lines(log), QStringList()
                                     << QString("C Cannot find codec '%1', setting default: 'UTF-8'").arg(name));
        QCOMPARE(child<QComboBox>("cmb_codec")->currentIndex(), 0);
        // The fallback is only for display: the stored name is left as it was.
        QCOMPARE(settings->uart_view_codec, name);
        receive("\xc3\xa9");
        QCOMPARE(view(), QString::fromUtf8("\xc3\xa9"));
        // Deleted here because make_dialog() does not delete an earlier dialog.
        delete dlg;
        dlg = nullptr;
    }
}

// A name in the box that the toolkit then has no codec for.
void TestUartDialog::unknown_chosen_codec_falls_back_to_utf8()
{
    settings->uart_view_codec = "ISO-8859-1";
    make_dialog();
    receive("\xc3\xa9");
    QComboBox* box = child<QComboBox>("cmb_codec");
    // A name the toolkit has no codec for, added to the box so the user can pick it.
    box->addItem("NoSuchCodec");
    box->setCurrentIndex(box->count() - 1);
    QCOMPARE(log_lines(log), QStringList() << "C Cannot find codec 'NoSuchCodec', setting default: 'UTF-8'");
    // The redraw falls back to UTF-8, so bytes received under Latin-1 now show as one é.
    QCOMPARE(view(), QString::fromUtf8("\xc3\xa9"));
    receive("\xe2\x82\xac");
    QCOMPARE(view(), QString::fromUtf8("\xc3\xa9\xe2\x82\xac"));
}

void TestUartDialog::scrolling_data()
{
    QTest::addColumn<bool>("scroll");
    QTest::newRow("scroll off: the view stays") << false;
    QTest::newRow("scroll on: the newest byte in view") << true;
}

// The view must be shown and exposed so that the scroll bars have real ranges.
void TestUartDialog::scrolling()
{
    QFETCH(bool, scroll);

    settings->uart_view_rx_scroll = scroll ? 1 : 0;
    make_dialog();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg, 30000));
    QTextEdit* text = child<QTextEdit>("txt_rx");
    QByteArray lines;
    // 200 lines of about 108 characters overflow the 760 by 420 view in both directions.
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + " " + QByteArray(100, 'x') + "\n";
    receive(lines);
    QScrollBar* v_bar = text->verticalScrollBar();
    QScrollBar* h_bar = text->horizontalScrollBar();
    QVERIFY(v_bar->maximum() > 0);
    QVERIFY(h_bar->maximum() > 0);
    // True when the cursor is at the end of the text and its rectangle's center is inside the
    // viewport.
    auto end_in_view = [text]() {
        return text->textCursor().atEnd() && text->viewport()->rect().contains(text->cursorRect().center());
    };
    // With scrolling on, new data brings the end back into view even after the user has scrolled
    // to the top left.
    if (scroll) {
        QVERIFY(end_in_view());
        v_bar->setValue(0);
        h_bar->setValue(0);
        receive("tail");
        QVERIFY(end_in_view());
        QVERIFY(v_bar->value() > 0);
    } else {
        // With scrolling off, a user's selection and both scroll positions survive new data.
        QTextCursor selected = text->textCursor();
        selected.setPosition(10);
        selected.setPosition(20, QTextCursor::KeepAnchor);
        text->setTextCursor(selected);
        v_bar->setValue(v_bar->maximum() / 3);
        h_bar->setValue(h_bar->maximum() / 2);
        const int v = v_bar->value();
        const int h = h_bar->value();
        receive("tail\nmore");
        QCOMPARE(v_bar->value(), v);
        QCOMPARE(h_bar->value(), h);
        QCOMPARE(text->textCursor().selectionStart(), 10);
        QCOMPARE(text->textCursor().selectionEnd(), 20);
    }
    // The scroll branch ends with "tail" and the other branch with "more".
    QVERIFY(view().endsWith("tail") || view().endsWith("more"));

    // Checking Scroll brings the end into view at once.
    if (!scroll) {
        v_bar->setValue(0);
        click(child<QCheckBox>("chk_rx_scroll"));
        QCOMPARE(settings->uart_view_rx_scroll, 1);
        QVERIFY(end_in_view());
    }
}

void TestUartDialog::wrap_data()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("stored off") << 0;
    QTest::newRow("stored on") << 1;
}

// Starts with the stored wrap setting, then checks that the check box flips both the setting and
// the layout.
void TestUartDialog::wrap()
{
    QFETCH(int, stored);

    settings->uart_view_rx_wrap = stored;
    make_dialog();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg, 30000));
    QTextEdit* text = child<QTextEdit>("txt_rx");
    // Words, then one word longer than the view.
    receive(QByteArray("some words ").repeated(30) + QByteArray(400, 'w'));
    // The text counts as wrapped when the laid-out document is no wider than the viewport, with
    // one pixel of slack. The 400-character word passes only if it is broken too.
    auto wraps = [text]() {
        text->document()->adjustSize();
        return text->document()->documentLayout()->documentSize().width() <= text->viewport()->width() + 1;
    };
    QCOMPARE(wraps(), stored == 1);
    click(child<QCheckBox>("chk_rx_wrap"));
    // Clicking stores the opposite state at once.
    QCOMPARE(settings->uart_view_rx_wrap, 1 - stored);
    QCOMPARE(wraps(), stored == 0);
}

void TestUartDialog::endless_line_keeps_the_view_answering_data()
{
    // The hex and wrap states, a repeated byte pattern, and that pattern as the view shows it.
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QString>("shown");  // the pattern as the view shows it

    // A sine on the receive line decodes as an endless "~|~|".
    QTest::newRow("text") << false << false << QByteArray("~|") << "~|";
    QTest::newRow("text, wrapped") << false << true << QByteArray("~|") << "~|";
    // Hex shows each two-byte repeat as six characters.
    QTest::newRow("hex") << true << false << QByteArray("~|") << "7e 7c ";
    QTest::newRow("hex, wrapped") << true << true << QByteArray("~|") << "7e 7c ";
    // A pattern of two-byte letters: a block boundary never splits one, since a block holds whole
    // repeats.
    QTest::newRow("two-byte letters") << false << false << QByteArray("\xc3\xa9") << QString::fromUtf8("\xc3\xa9");
}

// A line without breaks arrives in blocks, as the capture engine hands them
// over, while a timer of the window's keeps firing. The line a byte lands on
// in the view stays short however long the received line grows (so a byte
// costs the same at its millionth as at its first), the view shows every
// byte in order, and a redraw of the whole view shows the same.
void TestUartDialog::endless_line_keeps_the_view_answering()
{
    // Feeds 200 blocks through a zero-interval timer while a 5 ms timer runs, then checks the line
    // length, the content and a redraw.
    QFETCH(bool, hex);
    QFETCH(bool, wrap);
    QFETCH(QByteArray, pattern);
    QFETCH(QString, shown);

    settings->uart_view_rx_hex = hex ? 1 : 0;
    settings->uart_view_rx_wrap = wrap ? 1 : 0;
    settings->uart_view_rx_scroll = 1;
    make_dialog();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QTextDocument* doc = child<QTextEdit>("txt_rx")->document();

    const int blocks = 200;
    // 500 / 2 = 250 repeats, so each block is 500 bytes for every pattern here.
    const QByteArray block = pattern.repeated(500 / pattern.size());
    int fed = 0;
    int longest = 0;  // the longest line of the view after any block
    int fed_at_tick = -1;
    // A zero-interval timer fires once per pass of the event loop, so other events can run between
    // blocks.
    QTimer feeder;
    feeder.setInterval(0);
    connect(&feeder, &QTimer::timeout, this, [&]() {
        receive(block);
        // A block's length counts its separator, so subtracting 1 gives the characters on the line
        // where the next byte lands.
        longest = std::max(longest, doc->lastBlock().length() - 1);  // where the next byte lands
        if (++fed == blocks)
            feeder.stop();
    });
    // The tick records how many blocks were in when it first fired. A count between 1 and 199
    // shows that timers ran while data arrived.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, this, [&]() {
        if (fed_at_tick < 0 && fed > 0)
            fed_at_tick = fed;
    });
    feeder.start();
    tick.start();
    // Waits up to two minutes for all blocks while the event loop keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(fed == blocks, 120000);
    QVERIFY2(fed_at_tick > 0 && fed_at_tick < blocks, "the timer did not fire while the line came in");

    const int bytes = blocks * block.size();
    // 200 x 500 = 100000 bytes make 50000 repeats: 100000 characters as text, or 300000 in hex.
    const int chars = bytes / pattern.size() * shown.size();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        longest = std::max(longest, b.length() - 1);
    // No line of the view grows beyond 1024 characters.
    QVERIFY2(longest > 0 && longest <= 1024, qPrintable(QString::number(longest)));
    // Breaking lines at no more than 1024 characters needs at least this many blocks; for hex,
    // 300000 / 1024 gives 292.
    QVERIFY(doc->blockCount() >= chars / 1024);
    QString joined = view();
    // The line breaks are the view's own. Without them the text must equal the full received
    // stream in order.
    joined.remove(QLatin1Char('\n'));
    QCOMPARE(joined.size(), chars);
    QCOMPARE(joined, shown.repeated(bytes / pattern.size()));

    // A full redraw must break the lines exactly as they arrived.
    const QString before = view();
    QCheckBox* box = child<QCheckBox>("chk_rx_hex");
    click(box);
    click(box);
    QCOMPARE(view(), before);
}

// ---- files ------------------------------------------------------------------

void TestUartDialog::file_dialogs_data()
{
    // The tool button to click, the file dialog's expected title, whether a record file is already
    // named, and whether the chosen name becomes the record file.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("named");        // a record file is named before
    QTest::addColumn<bool>("record_file");  // the chosen name becomes the record file

    // The titles are compared verbatim with what the dialog passes to the file dialog.
    const QString open = "Save received UART data to exisiting file";
    const QString create = "Create file to aave received UART data";
    const QString save = "Save received uart data";
    QTest::newRow("open, nothing named") << "btn_rx_file_open" << open << false << true;
    QTest::newRow("open, a file named") << "btn_rx_file_open" << open << true << true;
    QTest::newRow("create, nothing named") << "btn_rx_file_create" << create << false << true;
    QTest::newRow("create, a file named") << "btn_rx_file_create" << create << true << true;
    QTest::newRow("save, nothing named") << "btn_rx_text_save" << save << false << false;
    QTest::newRow("save, a file named") << "btn_rx_text_save" << save << true << false;
}

// Title, filters and start folder; a chosen name; a cancel.
void TestUartDialog::file_dialogs()
{
    // Clicks the button twice: once cancelling the file dialog, whose title, filters and start
    // folder are checked, and once choosing a name.
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(bool, named);
    QFETCH(bool, record_file);

    const QString old_file = dir->filePath("old.txt");
    const QString chosen = dir->filePath("chosen.txt");
    QVERIFY(write_file(chosen, "x"));  // the open dialog needs an existing file
    if (named) {
        QVERIFY(write_file(old_file, "old"));
        settings->uart_view_rx_file = old_file;
    }
    make_dialog();
    dlg->show();
    QPushButton* rec = child<QPushButton>("btn_rx_rec");
    QCOMPARE(rec->isEnabled(), named);
    QToolButton* tool = dlg->findChild<QToolButton*>(button);
    QVERIFY(tool);

    {
        ModalDriver cancel;  // no step: the dialog is cancelled
        QTest::mouseClick(tool, Qt::LeftButton);
        // One click opens exactly one modal dialog.
        QCOMPARE(cancel.seen.size(), 1);
        const SeenDialog& seen = cancel.seen[0];
        QCOMPARE(seen.kind, QStringLiteral("file"));
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.filters, QStringList() << "text files (*.txt)"
                                             << "all files (*.*)");
        if (named) {
            // With a record file named, the dialog opens in its folder with its name filled in.
            // Without one it opens in the application's folder.
            QCOMPARE(seen.directory, dir->path());
            QCOMPARE(seen.name, QString("old.txt"));
        } else {
            QCOMPARE(seen.directory, QCoreApplication::applicationDirPath());
        }
        QCOMPARE(child<QLineEdit>("txt_rx_file")->text(), named ? old_file : QString());
        // A cancel changes neither the record file nor the record button, and logs nothing.
        QCOMPARE(rec->isEnabled(), named);
        QVERIFY(log_lines(log).isEmpty());
    }

    ModalDriver answer;
    answer.type(chosen);
    answer.yes();  // should the dialog ask to replace the file
    QTest::mouseClick(tool, Qt::LeftButton);
    QVERIFY(!answer.seen.isEmpty());
    // Open and create only name the record file and enable the record button. Save leaves the
    // record file alone and writes the received text, which is none here, over the chosen file.
    if (record_file) {
        QCOMPARE(child<QLineEdit>("txt_rx_file")->text(), chosen);
        QCOMPARE(settings->uart_view_rx_file, chosen);
        QVERIFY(rec->isEnabled());
        QCOMPARE(file_bytes(chosen), QByteArray("x"));  // choosing writes nothing
    } else {
        QCOMPARE(settings->uart_view_rx_file, named ? old_file : QString());
        QCOMPARE(file_bytes(chosen), QByteArray());
    }
}

// The hex state, the bytes received, whether the view is cleared first, where to save, the
// expected log pattern, and the file's expected content.
void TestUartDialog::save_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("target");   // "new", "old", "missing folder", "full"
    QTest::addColumn<QString>("message");  // a pattern; %1 is the path
    QTest::addColumn<QByteArray>("content");

    // Eight bytes, including a zero, 0xff, CR LF and markup, all of which must reach the file
    // unchanged.
    const QByteArray bytes("A\x00\xff\r\n<b>", 8);
    const QString saved = "^I UART data saved to '%1'$";
    QTest::newRow("text mode, into a new file") << false << bytes << false << "new" << saved << bytes;
    // The file gets the raw bytes, not the hex text that the view shows.
    QTest::newRow("hex mode saves the bytes, not the pairs") << true << bytes << false << "new" << saved << bytes;
    // The 100 bytes already in the file are replaced, not appended to.
    QTest::newRow("an existing file is emptied first")
        << false << QByteArray("ab") << false << "old" << saved << QByteArray("ab");
    // Clearing the view also drops the received bytes, so the save writes an empty file.
    QTest::newRow("cleared: an empty file") << false << bytes << true << "old" << saved << QByteArray();
    QTest::newRow("folder missing")
        << false << bytes << false << "missing folder"
        << "^C Could not save UART data to file '%1' \\[error\\(5\\): No such file or directory\\]\\.$"
        << QByteArray("<unreadable>");
    QTest::newRow("disk full")
        << false << bytes << false << "full"
        << "^C UART data partially saved to file '%1' \\[error\\([1-9]\\d*\\): No space left on device\\]\\.$"
        << QByteArray();
}

// Saves the received bytes under the chosen path and checks the single log line and the file.
void TestUartDialog::save()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, received);
    QFETCH(bool, clear);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(QByteArray, content);

    QString path = dir->filePath("saved.txt");
    if (target == "old")
        QVERIFY(write_file(path, QByteArray(100, 'o')));
    else if (target == "missing folder")
        path = dir->filePath("missing/saved.txt");
    else if (target == "full")
        path = "/dev/full";

    settings->uart_view_rx_hex = hex ? 1 : 0;
    make_dialog();
    dlg->show();
    receive(received);
    if (clear) {
        QTest::mouseClick(child<QToolButton>("btn_rx_text_clear"), Qt::LeftButton);
        QCOMPARE(view(), QString());
    }
    ModalDriver answer;
    answer.type(path);
    answer.yes();  // should the dialog ask to replace the file
    QTest::mouseClick(child<QToolButton>("btn_rx_text_save"), Qt::LeftButton);
    QVERIFY(!answer.seen.isEmpty());
    const QStringList lines = log_lines(log);
    QCOMPARE(lines.size(), 1);
    // The path is escaped because it may contain regex characters.
    const QRegularExpression re(message.arg(QRegularExpression::escape(path)));
    QVERIFY2(re.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    // /dev/full cannot be read back, so its content is not checked.
    if (target != "full")
        QCOMPARE(file_bytes(path), content);
    // What was received stays, for another try.
    if (!clear)
        QCOMPARE(view().isEmpty(), received.isEmpty());
}

// Covers the record button from a chosen file through recording to stopping, with the icon for
// each state.
void TestUartDialog::recording()
{
    const QString path = dir->filePath("rec.txt");
    // Old content that starting a recording must remove.
    QVERIFY(write_file(path, "left from before"));
    make_dialog();
    dlg->show();
    QPushButton* rec = child<QPushButton>("btn_rx_rec");
    QPushButton* power = dlg->btn_rx_power;
    QToolButton* open = child<QToolButton>("btn_rx_file_open");
    QToolButton* create = child<QToolButton>("btn_rx_file_create");
    // No record file is named yet.
    QVERIFY(!rec->isEnabled());
    QVERIFY(shows(rec, ":/res/rec-off.png"));

    {
        ModalDriver answer;
        answer.type(path);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(answer.seen.size(), 1);
    }
    QVERIFY(rec->isEnabled());
    // Bytes received before recording starts are never written.
    receive("before");  // not recorded

    QTest::mouseClick(rec, Qt::LeftButton);
    QVERIFY(rec->isChecked());
    QVERIFY(shows(rec, ":/res/rec-ready.png"));
    // While recording, the record file cannot be changed.
    QVERIFY(!open->isEnabled());
    QVERIFY(!create->isEnabled());
    QCOMPARE(file_bytes(path), QByteArray());  // emptied

    // Each byte is in the file as soon as it arrived.
    const QByteArray bytes("A\x00"
                           "B\xff\n",
                           5);
    // The file holds each byte as soon as it arrives, so it is checked after every single byte.
    for (int i = 0; i < bytes.size(); ++i) {
        receive(bytes.mid(i, 1));
        QCOMPARE(file_bytes(path), bytes.left(i + 1));
    }

    // RECEIVE on switches the icon to recording, and RECEIVE off switches it back to ready.
    QTest::mouseClick(power, Qt::LeftButton);
    QVERIFY(shows(rec, ":/res/rec-on.png"));
    QTest::mouseClick(power, Qt::LeftButton);
    QVERIFY(shows(rec, ":/res/rec-ready.png"));

    QTest::mouseClick(rec, Qt::LeftButton);
    QVERIFY(!rec->isChecked());
    QVERIFY(shows(rec, ":/res/rec-off.png"));
    QVERIFY(open->isEnabled());
    QVERIFY(create->isEnabled());
    receive("after");
    // Only the five bytes received while recording are in the file.
    QCOMPARE(file_bytes(path), bytes);
    QVERIFY(log_lines(log).isEmpty());

    // RECEIVE while not recording leaves the record button alone.
    QTest::mouseClick(power, Qt::LeftButton);
    QVERIFY(shows(rec, ":/res/rec-off.png"));
    // Only a warning, because the icon checks prove nothing when the pictures are missing or
    // alike.
    if (!rec_icons_differ())
        qWarning("record pictures missing or alike: the icon checks told nothing");
}

void TestUartDialog::recording_with_receiver_running()
{
    const QString path = dir->filePath("rec.txt");
    settings->uart_view_rx_file = path;
    // With the receiver already running at build time, starting a recording goes straight to the
    // recording icon.
    settings->uart_rx_active = 2;
    make_dialog();
    QPushButton* rec = child<QPushButton>("btn_rx_rec");
    QTest::mouseClick(rec, Qt::LeftButton);
    QVERIFY(rec->isChecked());
    QVERIFY(shows(rec, ":/res/rec-on.png"));
    delete dlg;  // closes the file
    dlg = nullptr;
    QVERIFY(QFile::exists(path));
}

// A record file in a missing folder: the click logs one error and leaves everything as before the
// click.
void TestUartDialog::record_file_that_cannot_open()
{
    const QString path = dir->filePath("missing/rec.txt");
    settings->uart_view_rx_file = path;
    make_dialog();
    QPushButton* rec = child<QPushButton>("btn_rx_rec");
    QVERIFY(rec->isEnabled());
    QTest::mouseClick(rec, Qt::LeftButton);
    QCOMPARE(log_lines(log), QStringList() << QString("C Could not open UART-REC file '%1' "
                                                      "[error(5): No such file or directory].")
                                                  .arg(path));
    QVERIFY(!rec->isChecked());
    QVERIFY(shows(rec, ":/res/rec-off.png"));
    QVERIFY(child<QToolButton>("btn_rx_file_open")->isEnabled());
    QVERIFY(child<QToolButton>("btn_rx_file_create")->isEnabled());
    receive("x");  // nothing to write to
    // With no open file nothing is written, and no second error is logged.
    QCOMPARE(log_lines(log).size(), 1);
}

// Each write to /dev/full fails, yet each recording logs the failure only once, however many bytes
// arrive. Both recordings still show their bytes in the view.
void TestUartDialog::record_write_failure_reported_once_per_recording()
{
    settings->uart_view_rx_file = "/dev/full";
    make_dialog();
    QPushButton* rec = child<QPushButton>("btn_rx_rec");
    const QRegularExpression line(
        "^C Could not write UART-REC file '/dev/full' \\[error\\([1-9]\\d*\\): No space left on device\\]\\.$");
    for (int recording = 1; recording <= 2; ++recording) {
        QTest::mouseClick(rec, Qt::LeftButton);
        QVERIFY(rec->isChecked());
        receive("several bytes");
        const QStringList lines = log_lines(log);
        QCOMPARE(lines.size(), recording);
        QVERIFY2(line.match(lines.last()).hasMatch(), qPrintable(lines.last()));
        QTest::mouseClick(rec, Qt::LeftButton);
        QVERIFY(!rec->isChecked());
    }
    QCOMPARE(view(), QString("several bytesseveral bytes"));
}

// Closing emits visible_changed(false) once and hides the dialog. The title and the missing help
// button are checked on the same dialog.
void TestUartDialog::close_button_reports_hidden()
{
    make_dialog();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg, 30000));
    QSignalSpy visible(dlg, &UartDialog::visible_changed);
    QVERIFY(dlg->close());
    QCOMPARE(visible.count(), 1);
    QCOMPARE(visible.first().first().toBool(), false);
    QVERIFY(!dlg->isVisible());
    QVERIFY(dlg->windowTitle() == "UART - Karvelith");
    QVERIFY(!(dlg->windowFlags() & Qt::WindowContextHelpButtonHint));
}

void TestUartDialog::every_hide_reports_hidden_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close button") << "close";
    QTest::newRow("rejected") << "reject";
    QTest::newRow("hidden by the program") << "hide";
}

// However it is hidden, the dialog says so once, so the main window's UART
// button can follow.
void TestUartDialog::every_hide_reports_hidden()
{
    // Hides the dialog twice in the same way, to check that each hide emits once more, also after
    // the dialog is shown again.
    QFETCH(QString, how);

    make_dialog();
    QSignalSpy visible(dlg, &UartDialog::visible_changed);
    for (int round = 1; round <= 2; ++round) {
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        if (how == "escape")
            QTest::keyClick(child<QLineEdit>("txt_tx"), Qt::Key_Escape);
        else if (how == "close")
            QVERIFY(dlg->close());
        else if (how == "reject")
            dlg->reject();
        else
            dlg->hide();
        QVERIFY(!dlg->isVisible());
        QCOMPARE(visible.count(), round);
        QCOMPARE(visible.last().first().toBool(), false);
    }
}

// ---- the whole line ---------------------------------------------------------

void TestUartDialog::loopback_through_the_engines_data()
{
    // The hex state of both sides, what is typed, and what the receive view must show.
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // Non-ASCII letters and markup must survive the whole line.
    const QString text = QString::fromUtf8("Caf\xc3\xa9 <i>1</i> \xe2\x82\xac");
    QTest::newRow("text") << false << text << text;
    // The view shows the pairs in lower case, with a space after each one.
    QTest::newRow("hex") << true << "00 41 a3 FF 0a"
                         << "00 41 a3 ff 0a ";
}

// Typed and transmitted, mixed by the generation engine into the frames the
// capture engine stores at a sampling ratio of 1, decoded by its receiver and
// shown in the dialog.
void TestUartDialog::loopback_through_the_engines()
{
    // Runs the real generation and capture engines in loopback. The bytes are typed into the
    // dialog and must come back into its view.
    QFETCH(bool, hex);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    EngineFixture f;
    f.make_settings();
    Settings* s = f.settings;
    s->timebase_dt = 100;
    // A sampling ratio of 1 leaves every captured frame to the receiver.
    s->timebase_ratio = 1;
    s->out_mode = OUT_MODE_LOOPBACK;
    s->out_push = -1;
    // Both generators are off, so the output carries only the UART signal.
    s->fg1.wave = WAVE_OFF;
    s->fg2.wave = WAVE_OFF;
    // The UART transmits and receives on CH2, at 9600 bps with 8 data bits, parity on and one stop
    // bit.
    s->uart_tx_ch = 2;
    s->uart_rx_ch = 2;
    s->uart_bps = 9600;
    s->uart_bits = 8;
    s->uart_parity = 1;
    s->uart_stop = 1;
    s->uart_view_tx_hex = s->uart_view_rx_hex = hex ? 1 : 0;
    f.make_engines();
    {
        UartDialog dialog(s, f.log.get(), f.reader->uart_rx, f.gen->uart_tx, nullptr);
        QSignalSpy power(dialog.btn_rx_power, &QPushButton::toggled);
        QTest::mouseClick(dialog.btn_rx_power, Qt::LeftButton);
        // The click turns the receiver on, and its toggled() signal fires once.
        QCOMPARE(power.count(), 1);
        // As the main window does on RECEIVE.
        dialog.commit();
        // As commit_moves_a_running_receiver() shows, an active receiver holds the number of its
        // channel.
        s->uart_rx_active = s->uart_rx_ch;
        QVERIFY(f.gen->start(nullptr, nullptr));
        QVERIFY(f.reader->start(nullptr, nullptr, nullptr));

        type(dialog.findChild<QLineEdit*>("txt_tx"), typed);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btn_tx_send"), Qt::LeftButton);
        // The send must queue frames before any input block is written.
        QVERIFY(f.gen->uart_tx->queued() > 0);

        // Silent input, 10 ms a block, until the line is idle again.
        const QByteArray block(480 * 2 * 2, '\0');
        // At most 1000 blocks, and each write must take the whole block.
        for (int i = 0; i < 1000 && f.gen->uart_tx->queued() > 0; ++i)
            QCOMPARE(f.reader->write(block), qint64(block.size()));
        QCOMPARE(f.gen->uart_tx->queued(), 0);
        // One more silent block after the transmit queue has drained, before the view is checked.
        QCOMPARE(f.reader->write(block), qint64(block.size()));
        // Polls while running the event loop until the decoded text reaches the view.
        QTRY_COMPARE(dialog.findChild<QTextEdit*>("txt_rx")->toPlainText(), shown);
    }
    // Released after the dialog's scope has ended, since the dialog uses the fixture's receiver
    // and transmitter.
    f.release();
}

KARVELITH_SOUND_TEST_MAIN(TestUartDialog)
#include "tst_uartdialog.moc"
#include "moc_readerowner.cpp"
