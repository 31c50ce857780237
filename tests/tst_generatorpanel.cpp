// The output panel on the rig's sound server and without any: "(LOOPBACK)"
// first, the loopback lock that shows and copies the input's format, the
// moves between loopback and a device and what they report, the stored
// device looked up, the commit's checks with the output's texts, and the
// audio output it builds.

#include "core/audiodevices.h"
#include "generator/generatorpanel.h"
#include "tests/devicepanelfixture.h"
#include "tests/panellook.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QAudioOutput>
#include <QBuffer>
#include <QLayout>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Builds GeneratorPanel through the shared device-panel fixture, which supplies the settings, the
// log and widget lookup by object name.
class TestGeneratorPanel : public DevicePanelTest<GeneratorPanel>
{
    Q_OBJECT

private slots:
    void loopback_comes_first();
    void stored_loopback_locks_to_the_input();
    void choosing_loopback_copies_the_input();
    void choosing_a_device_after_loopback();
    void stored_device_not_found_data();
    void stored_device_not_found();
    void input_change_in_loopback_data();
    void input_change_in_loopback();
    void rate_outside_the_lists_in_loopback();
    void commit_checks_data();
    void commit_checks();
    void stays_enabled_during_wav_playback();
    void new_audio_plays();
    void unusable_format_builds_no_output();
    void refilled_combos_show_their_texts_whole_data();
    void refilled_combos_show_their_texts_whole();

private:
    // An input format that differs from every device's preferred one.
    void set_input(int bits, int type, int endian, int rate, int channels, int push);
    QList<int> out_members() const;
    QList<int> shown_format() const;
    QList<QWidget*> locked_widgets() const;
};

// Writes the six IN members that loopback copies; the tests pass QAudioFormat enums, whose int
// values show up in the expected lists: SignedInt 1, UnSignedInt 2, Float 3, BigEndian 0,
// LittleEndian 1.
void TestGeneratorPanel::set_input(int bits, int type, int endian, int rate, int channels, int push)
{
    settings->in_bits = bits;
    settings->in_type = type;
    settings->in_endian = endian;
    settings->in_rate = rate;
    settings->in_channels = channels;
    settings->in_push = push;
}

// The OUT members come in the same order as shown_format, so one expected list checks both the
// settings and the display.
QList<int> TestGeneratorPanel::out_members() const
{
    return {settings->out_bits, settings->out_sign,     settings->out_endian,
            settings->out_rate, settings->out_channels, settings->out_push};
}

// The panel's displayed format, with channels read as 1 when mono is checked and 2 otherwise.
QList<int> TestGeneratorPanel::shown_format() const
{
    return {shown(combo("cmb_bits")),
            shown(combo("cmb_type")),
            shown(combo("cmb_endian")),
            shown(combo("cmb_rate")),
            widget<QRadioButton>("rdb_mono")->isChecked() ? 1 : 2,
            push()->value()};
}

// The widgets that loopback disables; the device combo and the power button stay out because they
// remain usable.
QList<QWidget*> TestGeneratorPanel::locked_widgets() const
{
    return {combo("cmb_bits"),
            combo("cmb_type"),
            combo("cmb_endian"),
            combo("cmb_rate"),
            widget<QRadioButton>("rdb_mono"),
            widget<QRadioButton>("rdb_stereo"),
            push()};
}

void TestGeneratorPanel::loopback_comes_first()
{
    make_panel();
    QComboBox* dev = combo("cmb_device");
    // The loopback entry is first and carries no item data; every real device follows in
    // availableDevices order, each holding its QAudioDeviceInfo.
    QCOMPARE(dev->itemText(0), QStringLiteral("(LOOPBACK)"));
    QVERIFY(!dev->itemData(0).isValid());
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    QCOMPARE(dev->count(), devices.size() + 1);
    for (int i = 0; i < devices.size(); ++i)
        QCOMPARE(dev->itemData(i + 1).value<QAudioDeviceInfo>(), devices.at(i));
}

void TestGeneratorPanel::stored_loopback_locks_to_the_input()
{
    settings->out_dev = QStringLiteral("(LOOPBACK)");
    set_input(8, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian, 22050, 1, 5);
    GeneratorPanel* p = make_panel();

    // The stored name in its exact case selects loopback at construction, with nothing logged.
    QVERIFY(p->is_loopback());
    QVERIFY(log_lines().isEmpty());
    // 8-bit UnSignedInt BigEndian becomes 8, 2, 0 and is copied unchanged into the OUT members and
    // the display.
    const QList<int> input = {8, 2, 0, 22050, 1, 5};
    QCOMPARE(out_members(), input);
    QCOMPARE(shown_format(), input);
    for (QWidget* w : locked_widgets())
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(p->btn_power->isEnabled());
    QVERIFY(combo("cmb_device")->isEnabled());
    // In loopback each format combo starts with "--" and shows its choices in brackets, as display
    // only.
    for (const char* name : {"cmb_bits", "cmb_type", "cmb_endian", "cmb_rate"}) {
        const QStringList t = texts(combo(name));
        QCOMPARE(t.first(), QStringLiteral("--"));
        for (int i = 1; i < t.size(); ++i)
            QVERIFY2(t.at(i).startsWith(QLatin1Char('[')), qPrintable(t.at(i)));
    }
}

void TestGeneratorPanel::choosing_loopback_copies_the_input()
{
    NEED_SERVER();
    set_input(32, QAudioFormat::Float, QAudioFormat::BigEndian, 96000, 1, 7);
    GeneratorPanel* p = make_panel();
    QVERIFY(!p->is_loopback());
    // The panel starts on the sink, so choosing index 0 below is a real switch.
    QCOMPARE(settings->out_dev, sink());
    QSignalSpy spy(p, &GeneratorPanel::changed);

    combo("cmb_device")->setCurrentIndex(0);
    // The switch to loopback emits changed exactly once.
    QCOMPARE(spy.count(), 1);
    QVERIFY(p->is_loopback());
    const QList<int> input = {32, 3, 0, 96000, 1, 7};
    QCOMPARE(out_members(), input);
    QCOMPARE(shown_format(), input);
    // The size list keeps its bracketed entries after "--" whatever input size is copied.
    QCOMPARE(texts(combo("cmb_bits")), QStringList({"--", "[8]", "[16]", "[32]"}));
    QCOMPARE(texts(combo("cmb_endian")), QStringList({"--", "[BIG]", "[LITTLE]"}));
    for (QWidget* w : locked_widgets())
        QVERIFY(!w->isEnabled());

    p->commit();
    // The commit stores the loopback name, and the unchanged count shows it emits no further
    // changed.
    QCOMPARE(settings->out_dev, QStringLiteral("(LOOPBACK)"));
    QCOMPARE(out_members(), input);
    QCOMPARE(spy.count(), 1);
}

void TestGeneratorPanel::choosing_a_device_after_loopback()
{
    NEED_SERVER();
    settings->out_dev = QStringLiteral("(LOOPBACK)");
    set_input(8, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian, 22050, 1, 5);
    GeneratorPanel* p = make_panel();
    QSignalSpy spy(p, &GeneratorPanel::changed);

    QComboBox* dev = combo("cmb_device");
    dev->setCurrentIndex(dev->findText(sink()));
    // Leaving loopback emits changed once and enables every locked widget again.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!p->is_loopback());
    for (QWidget* w : locked_widgets())
        QVERIFY(w->isEnabled());
    // The device's preferred format; channels and push period from the input.
    const QAudioFormat preferred = QAudioDeviceInfo::defaultOutputDevice().preferredFormat();
    QCOMPARE(shown_format(), QList<int>({preferred.sampleSize(), int(preferred.sampleType()),
                                         int(preferred.byteOrder()), preferred.sampleRate(), 1, 5}));
    // On a device the rate list no longer starts with "--".
    QVERIFY(texts(combo("cmb_rate")).first() != QStringLiteral("--"));

    // Free again: an edit reports and commits.
    apply("cmb_rate=44100");
    QCOMPARE(spy.count(), 2);
    p->commit();
    QCOMPARE(settings->out_dev, sink());
    // The commit writes only the OUT rate; the input's 22050 stays as set.
    QCOMPARE(settings->out_rate, 44100);
    QCOMPARE(settings->in_rate, 22050);
}

void TestGeneratorPanel::stored_device_not_found_data()
{
    QTest::addColumn<QString>("stored");
    // Names match only in their exact case: the rows cover an unlisted name, loopback in lower
    // case and, when a sink exists, its name in upper case.
    QTest::newRow("a name never listed") << QStringLiteral("hw:7,0");
    QTest::newRow("the loopback in lower case") << QStringLiteral("(loopback)");
    if (!sink().isEmpty())
        QTest::newRow("the listed name in upper case") << sink().toUpper();
}

void TestGeneratorPanel::stored_device_not_found()
{
    QFETCH(QString, stored);
    settings->out_dev = stored;
    GeneratorPanel* p = make_panel();
    // An empty sink means no output device, so the stored name is kept for later and shown in
    // brackets.
    if (sink().isEmpty()) {
        // No device at all: the stored name is kept, in brackets.
        QCOMPARE(log_lines(),
                 QStringList{QStringLiteral("W No audio output device; keeping '%1' for the next start.").arg(stored)});
        QCOMPARE(settings->out_dev, stored);
        QCOMPARE(combo("cmb_device")->currentText(), '[' + stored + ']');
        QVERIFY(!p->is_loopback());
        return;
    }
    // With a device present, an unmatched name logs a critical line and falls back to the default
    // device, with the format widgets unlocked.
    QCOMPARE(
        log_lines(),
        QStringList{QStringLiteral("C Setting error: could not find output device %1; setting default.").arg(stored)});
    const QString fallback = QAudioDeviceInfo::defaultOutputDevice().deviceName();
    QCOMPARE(settings->out_dev, fallback);
    QCOMPARE(combo("cmb_device")->currentText(), fallback);
    QVERIFY(!p->is_loopback());
    for (QWidget* w : locked_widgets())
        QVERIFY(w->isEnabled());
}

void TestGeneratorPanel::input_change_in_loopback_data()
{
    QTest::addColumn<QList<int>>("input");  // bits, type, endian, rate, channels, push
    QTest::addColumn<int>("reports");

    // The panel starts from 16-bit SignedInt LittleEndian, 48000 Hz, stereo, push -1; each row
    // counts the changed signals after reset, none when the input is unchanged.
    QTest::newRow("nothing changed") << QList<int>{16, 1, 1, 48000, 2, -1} << 0;
    QTest::newRow("rate") << QList<int>{16, 1, 1, 44100, 2, -1} << 1;
    QTest::newRow("push period") << QList<int>{16, 1, 1, 48000, 2, 10} << 1;
    QTest::newRow("channels") << QList<int>{16, 1, 1, 48000, 1, -1} << 1;
    // The size's coupling picks UNSIGNED, BIG; the input's type and order win.
    QTest::newRow("8 bits, still SIGNED, LITTLE") << QList<int>{8, 1, 1, 48000, 2, -1} << 3;
    // When the input already matches the size's coupling, only the size differs, so there is one
    // report.
    QTest::newRow("8 bits, UNSIGNED, BIG") << QList<int>{8, 2, 0, 48000, 2, -1} << 1;
}

void TestGeneratorPanel::input_change_in_loopback()
{
    QFETCH(QList<int>, input);
    QFETCH(int, reports);
    settings->out_dev = QStringLiteral("(LOOPBACK)");
    set_input(16, 1, 1, 48000, 2, -1);
    GeneratorPanel* p = make_panel();
    QSignalSpy spy(p, &GeneratorPanel::changed);

    set_input(input[0], input[1], input[2], input[3], input[4], input[5]);
    // reset copies the input again while in loopback and reports each change through changed.
    p->reset();
    QCOMPARE(spy.count(), reports);
    QCOMPARE(shown_format(), input);
    QCOMPARE(out_members(), input);
}

void TestGeneratorPanel::rate_outside_the_lists_in_loopback()
{
    // As after a WAV file's format was copied into the IN members.
    settings->out_dev = QStringLiteral("(LOOPBACK)");
    set_input(16, 1, 1, 50000, 2, -1);
    GeneratorPanel* p = make_panel();
    // 50000 Hz is in no rate list, so no entry is selected.
    QCOMPARE(combo("cmb_rate")->currentIndex(), -1);
    QCOMPARE(settings->out_rate, 0);  // the commit at the end of construction
    // reset copies the input's rate into out_rate although no entry shows it, but the commit reads
    // the empty combo and writes 0 again without logging.
    p->reset();
    QCOMPARE(settings->out_rate, 50000);
    p->commit();
    QCOMPARE(settings->out_rate, 0);
    QVERIFY(log_lines().isEmpty());
}

void TestGeneratorPanel::commit_checks_data()
{
    QTest::addColumn<int>("bits");  // added to the size list as a device reporting it would
    QTest::addColumn<int>("rate");  // added to the rate list likewise
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("committed_bits");

    // 12 bits is refused with a critical line and 16 committed; 32 bits passes, 5644800 Hz is the
    // highest rate that passes silently, and one above it warns but is still committed.
    QTest::newRow("12 bits: back to 16")
        << 12 << 48000 << QStringList{"C Output 12 bits sample size not supported. Resetting default."} << 16;
    QTest::newRow("32 bits pass") << 32 << 48000 << QStringList{} << 32;
    QTest::newRow("5644800 Hz pass") << 16 << 5644800 << QStringList{} << 16;
    QTest::newRow("above 5644800 Hz warns")
        << 16 << 5644801 << QStringList{"W Output 5644801 Hz sampling rate not tested."} << 16;
}

void TestGeneratorPanel::commit_checks()
{
    QFETCH(int, bits);
    QFETCH(int, rate);
    QFETCH(QStringList, messages);
    QFETCH(int, committed_bits);
    settings->out_dev = sink();  // the default device, or no device without a server
    make_panel();
    prepare_commit(bits, rate);

    commit_quietly(messages);
    QCOMPARE(settings->out_bits, committed_bits);
    QCOMPARE(settings->out_rate, rate);
    // When the size falls back, the type is expected to become SignedInt; otherwise Float is
    // expected.
    QCOMPARE(settings->out_sign, committed_bits != bits ? int(QAudioFormat::SignedInt) : int(QAudioFormat::Float));
    QCOMPARE(shown(combo("cmb_bits")), committed_bits);
}

void TestGeneratorPanel::stays_enabled_during_wav_playback()
{
    // In WAV playback mode reset still leaves the device and format widgets enabled.
    settings->out_dev = sink();
    settings->wav_mode = WAV_MODE_PLAY;
    GeneratorPanel* p = make_panel();
    p->reset();
    for (QWidget* w : locked_widgets())
        QVERIFY(w->isEnabled());
    QVERIFY(p->btn_power->isEnabled());
    QVERIFY(combo("cmb_device")->isEnabled());
}

void TestGeneratorPanel::new_audio_plays()
{
    NEED_SERVER();
    GeneratorPanel* p = make_panel();
    // 44100 Hz mono is chosen, and new_audio builds an output in that format and commits the rate.
    apply("cmb_rate=44100");
    apply("rdb_mono");
    QAudioOutput* output = p->new_audio();
    QVERIFY(output);
    check_s16_stream(output, 44100, 1);
    QCOMPARE(settings->out_rate, 44100);

    // 100 ms of silence, played to the end.
    QByteArray silence(8820, '\0');
    // 8820 bytes is 44100 Hz * 1 channel * 2 bytes * 0.1 s of 16-bit silence.
    QBuffer source(&silence);
    source.open(QIODevice::ReadOnly);
    output->start(&source);
    QCOMPARE(output->error(), QAudio::NoError);
    // The buffer reaching its end within 5 s shows the output consumed all of it.
    QTRY_VERIFY_WITH_TIMEOUT(source.atEnd(), 5000);
    output->stop();
    // The test owns the returned output and deletes it after stopping.
    delete output;
}

void TestGeneratorPanel::unusable_format_builds_no_output()
{
    settings->out_dev = sink();
    settings->out_bits = 16;
    settings->out_sign = 1;
    settings->out_rate = 48000;
    GeneratorPanel* p = make_panel();
    // With no rate selected, new_audio returns null, logs a critical line, writes rate 0 and
    // leaves no QAudioOutput among host's children.
    clear_selection(QStringLiteral("cmb_rate"));
    QVERIFY(!p->new_audio());
    QCOMPARE(log_lines(), QStringList{"C Invalid audio output format."});
    QCOMPARE(settings->out_rate, 0);
    QVERIFY(host->findChildren<QAudioOutput*>().isEmpty());
}

void TestGeneratorPanel::refilled_combos_show_their_texts_whole_data()
{
    QTest::addColumn<bool>("from_loopback");
    QTest::newRow("loopback after the sink") << false;
    QTest::newRow("the sink after loopback") << true;
}

void TestGeneratorPanel::refilled_combos_show_their_texts_whole()
{
    QFETCH(bool, from_loopback);
    NEED_SERVER();
    // The font sizes of a desktop, not the larger default of the offscreen
    // platform, for as long as the panel lives.
    struct DesktopFont {
        // The font is saved when the guard is built and restored in its destructor, so the early
        // return after a failed check still restores it.
        const QFont app_font = QApplication::font();
        DesktopFont()
        {
            QFont font = app_font;
            font.setPixelSize(12);
            QApplication::setFont(font);
        }
        ~DesktopFont() { QApplication::setFont(app_font); }
    } desktop_font;
    settings->out_dev = from_loopback ? QStringLiteral("(LOOPBACK)") : sink();
    // The panel has no parent and is owned by the unique_ptr; panel is set so the fixture's
    // lookups find its widgets.
    std::unique_ptr<GeneratorPanel> p(new GeneratorPanel(settings.get(), log.get(), nullptr));
    panel = p.get();
    // Shown once with the first entries, as in its dock, then refilled.
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    QComboBox* dev = combo("cmb_device");
    // Index 0 is loopback; coming from loopback, the sink's entry is chosen, so the combos are
    // refilled either way.
    dev->setCurrentIndex(from_loopback ? dev->findText(sink()) : 0);
    QCOMPARE(p->is_loopback(), !from_loopback);
    // Laid out again, as the event loop does before the next paint.
    p->layout()->activate();
    const QString name = from_loopback ? QStringLiteral("out-device") : QStringLiteral("out-loopback");
    karvelith_test::check_panel_look(p.get(), p->sizeHint(), name);
    // Stop after a failed check so the narrow check adds no second failure.
    if (QTest::currentTestFailed())
        return;
    // The narrowest the dock can make it.
    karvelith_test::check_panel_look(p.get(), p->minimumSizeHint(), name + QStringLiteral("-narrow"));
    // The fixture pointer is cleared before the unique_ptr destroys the panel.
    panel = nullptr;
}

KARVELITH_SOUND_TEST_MAIN(TestGeneratorPanel)
#include "tst_generatorpanel.moc"
