// The input panel on the rig's sound server and without any: the device list,
// the format lists (the device's values, a separator, bracketed standard
// values), the stored device looked up, what each edit reports and commits,
// the commit's checks, and a real capture from the audio input it builds.
// The format-list rules are also checked on hand-made device reports.

#include "core/audiodevices.h"
#include "scope/audioinpanel.h"
#include "tests/devicepanelfixture.h"
#include "tests/formatpreset.h"
#include "tests/soundtestmain.h"

#include <QAudioInput>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The standard rates in the order the device panels append them after the separator; check_list
// expects every one the device did not report, bracketed, in this order.
const QList<int> STANDARD_RATES = {8000,  11025, 12000, 16000,  22050,  24000,  32000,   44100,
                                   48000, 88200, 96000, 176400, 192000, 352800, 2822400, 5644800};

// A combo as the device panels fill it: the reported values in their order
// with plain texts, one separator, then every standard value not reported,
// in its order and in brackets.
void check_list(const QComboBox* c, const QList<int>& reported, const QList<int>& standard)
{
    // The separator's index must equal the number of reported values, so all reported entries come
    // first, and exactly one "--" may appear. For example, a report of {44100, 48000} puts the
    // separator at index 2.
    const QStringList t = DevicePanelFixture::texts(c);
    const int sep = t.indexOf(QStringLiteral("--"));
    QCOMPARE(sep, reported.size());
    QCOMPARE(t.count(QStringLiteral("--")), 1);
    // The expected data is the reported values, then the standard values missing from the report.
    // For reported {16} against {8, 16, 32} this gives {16, 8, 32}: four items, "16", "--", "[8]",
    // "[32]".
    QList<int> expected = reported;
    for (int v : standard) {
        if (!reported.contains(v))
            expected << v;
    }
    // One more item than expected values, for the separator itself.
    QCOMPARE(c->count(), expected.size() + 1);
    for (int i = 0; i < c->count(); ++i) {
        // The separator carries no item data, so reading it as a value would be an error.
        if (i == sep) {
            QVERIFY(!c->itemData(i).isValid());
            continue;
        }
        // Maps a combo index to an index in expected by skipping the separator: with sep 1, item 2
        // reads expected[1].
        const int k = i < sep ? i : i - 1;
        QCOMPARE(c->itemData(i).toInt(), expected.at(k));
        // Only entries after the separator are bracketed, so a standard value the device reports
        // stays plain in the first part.
        QCOMPARE(t.at(i).startsWith(QLatin1Char('[')), i > sep);
    }
}

// Turns lists of enum values, such as sample types and byte orders, into int lists so they fit the
// QList<int> test columns.
template <typename T>
QList<int> ints(const QList<T>& values)
{
    QList<int> out;
    for (const T& v : values)
        out << int(v);
    return out;
}

}  // namespace

// Runs the input panel through the DevicePanelTest fixture. Some tests need the rig's sound server
// (NEED_SERVER), one needs its absence, and the rest run either way.
class TestAudioInPanel : public DevicePanelTest<AudioInPanel>
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void device_list_and_preferred_format();
    void stored_device_not_found_data();
    void stored_device_not_found();
    void no_device_at_all();
    void format_lists_data();
    void format_lists();
    void edits_report_once_data();
    void edits_report_once();
    void other_device_takes_its_preferred_format();
    void commit_checks_data();
    void commit_checks();
    void own_connections_only();
    void wav_playback_locks_the_input();
    void unusable_format_builds_no_input_data();
    void unusable_format_builds_no_input();
    void new_audio_captures();

private:
    // The extra sink whose monitor other_device_takes_its_preferred_format switches to. It is
    // loaded in initTestCase only when the rig's sink exists.
    SecondSink second;
};

void TestAudioInPanel::initTestCase()
{
    // Before the first device query, so the toolkit lists both sinks.
    if (!sink().isEmpty())
        QVERIFY(second.load());
}

void TestAudioInPanel::cleanupTestCase()
{
    // Runs whether or not the load in initTestCase took place.
    second.unload();
}

void TestAudioInPanel::device_list_and_preferred_format()
{
    NEED_SERVER();
    // Kept so the end of the test can show that building the panel left the stored device name
    // untouched.
    const QString loaded_dev = settings->in_dev;
    settings->in_bits = 8;  // not the preferred size: construction must not commit
    make_panel();

    // The device combo must mirror the toolkit's input list one to one, in order, with each
    // QAudioDeviceInfo as its item data.
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    QComboBox* dev = combo("cmb_device");
    QCOMPARE(dev->count(), devices.size());
    for (int i = 0; i < devices.size(); ++i) {
        QCOMPARE(dev->itemText(i), devices.at(i).deviceName());
        QCOMPARE(dev->itemData(i).value<QAudioDeviceInfo>(), devices.at(i));
    }
    QCOMPARE(dev->currentText(), sink() + ".monitor");

    const QAudioFormat preferred = QAudioDeviceInfo::defaultInputDevice().preferredFormat();
    // The stored values, the defaults from the preferred format but 8 bits.
    QCOMPARE(shown(combo("cmb_bits")), 8);
    QCOMPARE(shown(combo("cmb_type")), int(preferred.sampleType()));
    QCOMPARE(shown(combo("cmb_endian")), int(preferred.byteOrder()));
    QCOMPARE(shown(combo("cmb_rate")), preferred.sampleRate());
    QCOMPARE(widget<QRadioButton>("rdb_stereo")->isChecked(), preferred.channelCount() == 2);
    // The push spin box shows -1 as "OFF".
    QCOMPARE(push()->value(), -1);
    QCOMPARE(push()->text(), QStringLiteral("OFF"));

    // Nothing logged, nothing committed.
    QVERIFY(log_lines().isEmpty());
    QCOMPARE(settings->in_dev, loaded_dev);
    QCOMPARE(settings->in_bits, 8);
}

// Each stored name fails an exact match. The upper-case row shows that the lookup is
// case-sensitive.
void TestAudioInPanel::stored_device_not_found_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("the listed name in upper case") << (sink() + ".monitor").toUpper();
    QTest::newRow("a name never listed") << QStringLiteral("hw:7,0");
    // No name at all (a first run without a device) asks for the default, silently.
    QTest::newRow("no name") << QString();
}

// Whatever the stored name, the panel falls back to the rig's sink monitor, commits that name to
// in_dev and shows 48000 Hz. It logs an error only for a non-empty name.
void TestAudioInPanel::stored_device_not_found()
{
    NEED_SERVER();
    QFETCH(QString, stored);
    settings->in_dev = stored;
    make_panel();
    QCOMPARE(
        log_lines(),
        stored.isEmpty()
            ? QStringList()
            : QStringList{QStringLiteral("C Setting error: could not find device %1; setting default.").arg(stored)});
    QCOMPARE(settings->in_dev, sink() + ".monitor");
    QCOMPARE(combo("cmb_device")->currentText(), sink() + ".monitor");
    QCOMPARE(shown(combo("cmb_rate")), 48000);
}

// Only meaningful in the run without a sound server, where the panel must keep the stored device
// and values rather than replace them.
void TestAudioInPanel::no_device_at_all()
{
    if (!no_audio())
        QSKIP("runs without a sound server (the _no_audio run)");
    settings->in_dev = QStringLiteral("karvelith_sink.monitor");
    settings->in_bits = 16;
    settings->in_rate = 48000;
    AudioInPanel* p = make_panel();

    // The toolkit lists one nameless entry that stands for no device; the
    // stored name is kept after a separator, in brackets, and selected.
    QComboBox* dev = combo("cmb_device");
    QCOMPARE(texts(dev), QStringList({"", "--", "[karvelith_sink.monitor]"}));
    QCOMPARE(dev->currentText(), QStringLiteral("[karvelith_sink.monitor]"));
    QCOMPARE(log_lines(), QStringList{QStringLiteral(
                              "W No audio input device; keeping 'karvelith_sink.monitor' for the next start.")});
    QCOMPARE(settings->in_dev, QStringLiteral("karvelith_sink.monitor"));
    // With nothing reported, each format combo starts with the separator and lists every standard
    // value bracketed, so check_list is called with an empty report.
    QCOMPARE(texts(combo("cmb_bits")), QStringList({"--", "[8]", "[16]", "[32]"}));
    QCOMPARE(texts(combo("cmb_type")), QStringList({"--", "[SIGNED]", "[UNSIGNED]", "[FLOAT]"}));
    QCOMPARE(texts(combo("cmb_endian")), QStringList({"--", "[BIG]", "[LITTLE]"}));
    check_list(combo("cmb_rate"), {}, STANDARD_RATES);
    // The stored values are found among the bracketed ones; the rest are not.
    QCOMPARE(shown(combo("cmb_bits")), 16);
    QCOMPARE(shown(combo("cmb_rate")), 48000);
    // Without a device the record holds 16-bit signed little-endian, no -1.
    QCOMPARE(shown(combo("cmb_type")), int(QAudioFormat::SignedInt));

    // Bracketed values still make a stream; opening it fails without a crash.
    choose(combo("cmb_type"), QAudioFormat::SignedInt);
    choose(combo("cmb_endian"), QAudioFormat::LittleEndian);
    // new_audio still returns a stream built from bracketed values; the test owns it and deletes
    // it. Building it commits the kept name and 16 bits unchanged.
    QAudioInput* input = p->new_audio();
    QVERIFY(input);
    QCOMPARE(settings->in_dev, QStringLiteral("karvelith_sink.monitor"));
    QCOMPARE(settings->in_bits, 16);
    // Only starting the stream fails, reporting OpenError.
    QVERIFY(!input->start());
    QCOMPARE(input->error(), QAudio::OpenError);
    delete input;
}

// Each row is a device report of sample sizes, types, byte orders and rates. The last row appears
// only on the rig and copies what its default input device reports.
void TestAudioInPanel::format_lists_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<QList<int>>("rates");

    QTest::newRow("8, 16 and 32 bits: no bracketed size")
        << QList<int>{8, 16, 32} << QList<int>{1, 2} << QList<int>{0, 1} << QList<int>{44100, 48000};
    QTest::newRow("only LITTLE: [BIG] after the separator")
        << QList<int>{16} << QList<int>{1} << QList<int>{1} << QList<int>{48000};
    // 12 bits and 50000 Hz are not standard values, so they appear only as plain reported entries;
    // type 0 gets a plain entry whose text is " - ".
    QTest::newRow("unknown type 0 gets a plain entry, 12 bits too")
        << QList<int>{12, 16} << QList<int>{0, 1} << QList<int>{1} << QList<int>{50000};
    // An empty report puts the separator first and brackets every standard value.
    QTest::newRow("nothing reported") << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
    if (!sink().isEmpty()) {
        const QAudioDeviceInfo d = QAudioDeviceInfo::defaultInputDevice();
        QTest::newRow("the rig's input device") << d.supportedSampleSizes() << ints(d.supportedSampleTypes())
                                                << ints(d.supportedByteOrders()) << d.supportedSampleRates();
    }
}

void TestAudioInPanel::format_lists()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, orders);
    QFETCH(QList<int>, rates);
    // Bare combos outside any panel, filled directly by fill_formats, so the list rules are
    // checked apart from the panel's own logic.
    struct {
        QComboBox bits, type, endian, rate;
    } c;
    DeviceFormats f;
    f.sizes = sizes;
    f.types = types;
    f.orders = orders;
    f.rates = rates;
    // The checks below expect this preferred format to select 16 bits, type 1, order 1 and 48000
    // Hz. The last argument, true, asks for that selection.
    f.preferred = karvelith_test::s16_stereo_format(48000);
    fill_formats(&c.bits, &c.type, &c.endian, &c.rate, f, true);

    // The standard lists are sizes {8, 16, 32}, types {1, 2, 3} and orders {0, 1}.
    check_list(&c.bits, sizes, {8, 16, 32});
    check_list(&c.type, types, {1, 2, 3});
    check_list(&c.endian, orders, {0, 1});
    check_list(&c.rate, rates, STANDARD_RATES);
    // Every bracketed type or order must carry one of the named texts, never a bare number.
    for (QComboBox* combo : {&c.type, &c.endian}) {
        for (int i = 0; i < combo->count(); ++i) {
            const QString t = combo->itemText(i);
            if (t.startsWith(QLatin1Char('[')))
                QVERIFY2(QStringList({"[SIGNED]", "[UNSIGNED]", "[FLOAT]", "[BIG]", "[LITTLE]"}).contains(t),
                         qPrintable(t));
        }
    }
    if (types.contains(0))
        QCOMPARE(c.type.itemText(0), QStringLiteral(" - "));
    // A device reporting only order 1 lists "LITTLE", the separator, then "[BIG]".
    if (orders == QList<int>{1})
        QCOMPARE(texts(&c.endian), QStringList({"LITTLE", "--", "[BIG]"}));

    // The preferred value is shown wherever it is listed, bracketed or not.
    QCOMPARE(shown(&c.bits), 16);
    QCOMPARE(shown(&c.type), 1);
    QCOMPARE(shown(&c.endian), 1);
    QCOMPARE(shown(&c.rate), 48000);

    // The coupling picks bracketed entries like any other.
    couple_sample_size(&c.type, &c.endian, 8);
    QCOMPARE(shown(&c.type), 2);
    QCOMPARE(shown(&c.endian), 0);
    couple_sample_size(&c.type, &c.endian, 24);
    QCOMPARE(shown(&c.type), 1);
    QCOMPARE(shown(&c.endian), 1);

    // Without the preferred selection nothing is shown.
    fill_formats(&c.bits, &c.type, &c.endian, &c.rate, f, false);
    for (QComboBox* combo : {&c.bits, &c.type, &c.endian, &c.rate})
        QCOMPARE(combo->currentIndex(), -1);
}

// Each row applies its edits in order, given as "widget=value" or a radio button's name. It states
// how many changed signals they must raise and the six values the commit must store.
void TestAudioInPanel::edits_report_once_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<int>("reports");
    // bits, type, endian, rate, channels, push as committed afterwards
    QTest::addColumn<QList<int>>("committed");

    QTest::newRow("push period") << QStringList{"spn_push=20"} << 1 << QList<int>{16, 1, 1, 48000, 2, 20};
    QTest::newRow("push period 0") << QStringList{"spn_push=0"} << 1 << QList<int>{16, 1, 1, 48000, 2, 0};
    QTest::newRow("listed rate") << QStringList{"cmb_rate=44100"} << 1 << QList<int>{16, 1, 1, 44100, 2, -1};
    QTest::newRow("bracketed rate") << QStringList{"cmb_rate=192000"} << 1 << QList<int>{16, 1, 1, 192000, 2, -1};
    QTest::newRow("type") << QStringList{"cmb_type=3"} << 1 << QList<int>{16, 3, 1, 48000, 2, -1};
    QTest::newRow("byte order") << QStringList{"cmb_endian=0"} << 1 << QList<int>{16, 1, 0, 48000, 2, -1};
    // Choosing 8 bits also moves type and order through the coupling, yet only one report is
    // raised.
    QTest::newRow("8 bits: UNSIGNED, BIG") << QStringList{"cmb_bits=8"} << 1 << QList<int>{8, 2, 0, 48000, 2, -1};
    // Three edits give three reports, and choosing 32 bits replaces the chosen FLOAT and BIG with
    // SIGNED and LITTLE.
    QTest::newRow("32 bits after FLOAT, BIG: SIGNED, LITTLE")
        << QStringList{"cmb_type=3", "cmb_endian=0", "cmb_bits=32"} << 3 << QList<int>{32, 1, 1, 48000, 2, -1};
    QTest::newRow("MONO") << QStringList{"rdb_mono"} << 1 << QList<int>{16, 1, 1, 48000, 1, -1};
    QTest::newRow("MONO, then STEREO") << QStringList{"rdb_mono", "rdb_stereo"} << 2
                                       << QList<int>{16, 1, 1, 48000, 2, -1};
    // Edits that leave the shown value as it was raise no report.
    QTest::newRow("STEREO while checked") << QStringList{"rdb_stereo"} << 0 << QList<int>{16, 1, 1, 48000, 2, -1};
    QTest::newRow("the rate already shown") << QStringList{"cmb_rate=48000"} << 0 << QList<int>{16, 1, 1, 48000, 2, -1};
}

void TestAudioInPanel::edits_report_once()
{
    QFETCH(QStringList, edits);
    QFETCH(int, reports);
    QFETCH(QList<int>, committed);
    // The rig's preferred format, or the same values stored without a server.
    karvelith_test::set_in_format(*settings);
    settings->in_push = -1;
    AudioInPanel* p = make_panel();
    // The spy is created after construction, so only the edits are counted.
    QSignalSpy spy(p, &AudioInPanel::changed);
    for (const QString& e : edits)
        apply(e);
    QCOMPARE(spy.count(), reports);

    // The count is checked again after committing, so commit itself must raise no changed signal.
    p->commit();
    const QList<int> got = {settings->in_bits, settings->in_type,     settings->in_endian,
                            settings->in_rate, settings->in_channels, settings->in_push};
    QCOMPARE(got, committed);
    QCOMPARE(spy.count(), reports);
}

// Switching device raises one report and shows the new device's preferred format, while the push
// period and channel count stay as chosen.
void TestAudioInPanel::other_device_takes_its_preferred_format()
{
    NEED_SERVER();
    settings->in_push = 30;
    AudioInPanel* p = make_panel();
    // Former values that the other device also lists.
    apply("cmb_type=3");
    apply("cmb_endian=0");
    apply("cmb_rate=8000");
    QSignalSpy spy(p, &AudioInPanel::changed);

    // The second sink's monitor, as the toolkit names it in the device list.
    const QString other = QLatin1String(SecondSink::name()) + ".monitor";
    QComboBox* dev = combo("cmb_device");
    const int index = dev->findText(other);
    QVERIFY(index >= 0);
    dev->setCurrentIndex(index);
    QCOMPARE(spy.count(), 1);

    const QAudioFormat preferred = dev->itemData(index).value<QAudioDeviceInfo>().preferredFormat();
    // The second sink prefers 44100 Hz, unlike the 8000 Hz chosen before, so the switch is visible
    // in the rate combo.
    QCOMPARE(preferred.sampleRate(), 44100);
    QCOMPARE(shown(combo("cmb_bits")), preferred.sampleSize());
    QCOMPARE(shown(combo("cmb_type")), int(preferred.sampleType()));
    QCOMPARE(shown(combo("cmb_endian")), int(preferred.byteOrder()));
    QCOMPARE(shown(combo("cmb_rate")), 44100);
    // Push period and channel count stay, though the device prefers mono.
    QCOMPARE(push()->value(), 30);
    QVERIFY(widget<QRadioButton>("rdb_stereo")->isChecked());

    p->commit();
    QCOMPARE(settings->in_dev, other);
    QCOMPARE(settings->in_rate, 44100);
    QCOMPARE(settings->in_channels, 2);
    QCOMPARE(spy.count(), 1);
}

void TestAudioInPanel::commit_checks_data()
{
    // Sample sizes of 12, 20 and 40 bits are reset to 16 on commit, while 24 bits passes. Rates
    // above 5644800 Hz only raise a warning.
    QTest::addColumn<int>("bits");  // added to the size list as a device reporting it would
    QTest::addColumn<int>("rate");  // added to the rate list likewise
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("committed_bits");
    QTest::addColumn<int>("committed_rate");

    QTest::newRow("12 bits: back to 16") << 12 << 48000
                                         << QStringList{"C 12 bits sample size not supported. Resetting default."} << 16
                                         << 48000;
    QTest::newRow("40 bits: back to 16") << 40 << 48000
                                         << QStringList{"C 40 bits sample size not supported. Resetting default."} << 16
                                         << 48000;
    QTest::newRow("24 bits pass") << 24 << 48000 << QStringList{} << 24 << 48000;
    // 5644800 Hz, the largest standard rate, passes silently; one more than that already warns.
    QTest::newRow("5644800 Hz pass") << 16 << 5644800 << QStringList{} << 16 << 5644800;
    QTest::newRow("5644801 Hz warns, committed all the same")
        << 16 << 5644801 << QStringList{"W 5644801 Hz sampling rate not tested."} << 16 << 5644801;
    // When both checks fail, the rate warning comes before the size error.
    QTest::newRow("both") << 20 << 6000000
                          << QStringList{"W 6000000 Hz sampling rate not tested.",
                                         "C 20 bits sample size not supported. Resetting default."}
                          << 16 << 6000000;
}

void TestAudioInPanel::commit_checks()
{
    QFETCH(int, bits);
    QFETCH(int, rate);
    QFETCH(QStringList, messages);
    QFETCH(int, committed_bits);
    QFETCH(int, committed_rate);
    AudioInPanel* p = make_panel();
    prepare_commit(bits, rate);

    // The commit runs inside the main window's start: it reports nothing.
    commit_quietly(messages);
    QCOMPARE(settings->in_bits, committed_bits);
    QCOMPARE(settings->in_rate, committed_rate);
    QCOMPARE(shown(combo("cmb_bits")), committed_bits);
    // When the size was reset, type and byte order are reset with it to signed little-endian, and
    // the combo shows the new type. Otherwise the committed type is Float.
    if (committed_bits != bits) {
        QCOMPARE(settings->in_type, int(QAudioFormat::SignedInt));
        QCOMPARE(settings->in_endian, int(QAudioFormat::LittleEndian));
        QCOMPARE(shown(combo("cmb_type")), int(QAudioFormat::SignedInt));
    } else {
        QCOMPARE(settings->in_type, int(QAudioFormat::Float));
    }
    // And the panel still reports the user's next edit.
    QSignalSpy spy(p, &AudioInPanel::changed);
    apply("cmb_type=2");
    QCOMPARE(spy.count(), 1);
}

// The coupling disconnects the panel's connections while it moves type and order, then restores
// them. A slot connected from outside must still see each of the three size changes, and the panel
// must report only three times.
void TestAudioInPanel::own_connections_only()
{
    AudioInPanel* p = make_panel();
    QComboBox* size = combo("cmb_bits");
    QComboBox* type = combo("cmb_type");
    QSignalSpy size_seen(size, QOverload<int>::of(&QComboBox::currentIndexChanged));
    QSignalSpy type_seen(type, QOverload<int>::of(&QComboBox::currentIndexChanged));
    int outside = 0;
    connect(size, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [&outside]() { ++outside; });
    QSignalSpy spy(p, &AudioInPanel::changed);

    choose(size, 8);  // the coupling cuts and restores the panel's connections
    choose(size, 32);
    choose(size, 8);
    QCOMPARE(outside, 3);
    QCOMPARE(size_seen.count(), 3);
    // The type combo changes through the coupling at least twice here, and those changes add no
    // reports of their own.
    QVERIFY(type_seen.count() >= 2);
    QCOMPARE(spy.count(), 3);
}

// In WAV play mode the power button, the device combo and the format controls are disabled, and
// every other mode enables them. The push spin box stays enabled throughout.
void TestAudioInPanel::wav_playback_locks_the_input()
{
    AudioInPanel* p = make_panel();
    const QList<QWidget*> locked = {p->btn_power,
                                    combo("cmb_device"),
                                    combo("cmb_bits"),
                                    combo("cmb_type"),
                                    combo("cmb_endian"),
                                    combo("cmb_rate"),
                                    widget<QRadioButton>("rdb_mono"),
                                    widget<QRadioButton>("rdb_stereo")};
    // Ending on PLAY after OFF shows that reset() applies the lock again and not only the first
    // time.
    for (int mode : {WAV_MODE_PLAY, WAV_MODE_REC, WAV_MODE_OFF, WAV_MODE_PLAY}) {
        settings->wav_mode = mode;
        p->reset();
        for (QWidget* w : locked)
            QCOMPARE(w->isEnabled(), mode != WAV_MODE_PLAY);
        QVERIFY(push()->isEnabled());
    }
}

// Each row leaves one combo without a selection, so the format read from it has a zero or missing
// field.
void TestAudioInPanel::unusable_format_builds_no_input_data()
{
    QTest::addColumn<QString>("cleared");  // combo left without a selection
    QTest::newRow("no sample size: 0 bits") << QStringLiteral("cmb_bits");
    QTest::newRow("no rate: 0 Hz") << QStringLiteral("cmb_rate");
    QTest::newRow("no sample type") << QStringLiteral("cmb_type");
}

// new_audio must refuse and log one error, and no QAudioInput may be left as a child of the host.
void TestAudioInPanel::unusable_format_builds_no_input()
{
    QFETCH(QString, cleared);
    settings->in_bits = 16;
    settings->in_type = 1;
    settings->in_endian = 1;
    settings->in_rate = 48000;
    AudioInPanel* p = make_panel();
    clear_selection(cleared);

    QVERIFY(!p->new_audio());
    QCOMPARE(log_lines(), QStringList{"C Invalid audio input format."});
    // What was committed stays.
    const int zero = cleared == "cmb_bits"   ? settings->in_bits
                     : cleared == "cmb_rate" ? settings->in_rate
                                             : settings->in_type;
    QCOMPARE(zero, 0);
    QVERIFY(host->findChildren<QAudioInput*>().isEmpty());
}

void TestAudioInPanel::new_audio_captures()
{
    NEED_SERVER();
    settings->in_push = -1;
    AudioInPanel* p = make_panel();
    apply("rdb_mono");
    QAudioInput* input = p->new_audio();
    QVERIFY(input);
    // The panel's mono choice yields a 48000 Hz, 16-bit stream with one channel, and in_channels
    // is committed as 1.
    check_s16_stream(input, 48000, 1);
    QCOMPARE(settings->in_channels, 1);

    QIODevice* io = input->start();
    QVERIFY(io);
    QCOMPARE(input->error(), QAudio::NoError);
    qint64 got = 0;
    // readAll is summed across retries; 48000 Hz times 0.05 s is 2400 frames, at 2 bytes each that
    // is 4800 bytes.
    QTRY_VERIFY_WITH_TIMEOUT((got += io->readAll().size()) >= 4800, 5000);  // 50 ms of mono frames
    // An even count means only whole 16-bit samples were delivered.
    QCOMPARE(got % 2, 0);
    input->stop();
    delete input;
}

KARVELITH_SOUND_TEST_MAIN(TestAudioInPanel)
#include "tst_audioinpanel.moc"
