/*
 * Fills and reads the combos of an audio device panel. add_devices, find_device and device_at keep
 * a QAudioDeviceInfo in each device entry's data, while add_absent_device and
 * settle_missing_device handle a stored name that the toolkit no longer lists. device_formats
 * gathers a device's reported values, and fill_formats turns them into the four format combos
 * through fill_combo. couple_sample_size, format_refused, pcm_format and pcm_format_usable then
 * adjust, check and build the committed format. Format entries carry plain ints as data, so they
 * are found and selected through find_data and select_data of the controls code.
 */
#include "core/audiodevices.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/logpanel.h"

#include <algorithm>

#include <QComboBox>
#include <QVariant>

namespace {

// The highest standard rate; a higher one is committed with a warning.
const int HIGHEST_STANDARD_RATE = 5644800;

// There is no 24 here, so the bits combo offers 24 only when a device reports it, although
// pcm_format_usable accepts 24 bits.
const int STANDARD_SIZES[] = {8, 16, 32};
const int STANDARD_TYPES[] = {QAudioFormat::SignedInt, QAudioFormat::UnSignedInt, QAudioFormat::Float};
const int STANDARD_ORDERS[] = {QAudioFormat::BigEndian, QAudioFormat::LittleEndian};
const int STANDARD_RATES[] = {8000,  11025, 12000, 16000,  22050,  24000,  32000,   44100,
                              48000, 88200, 96000, 176400, 192000, 352800, 2822400, 5644800};

// Bracket marks a standard value the device does not report: 32 gives "[32]", while a reported 32
// shows as "32".
QString number_text(int value, bool bracket)
{
    return bracket ? QStringLiteral("[%1]").arg(value) : QString::number(value);
}

QString type_text(int value, bool bracket)
{
    return sample_type_name(QAudioFormat::SampleType(value), bracket);
}

QString order_text(int value, bool bracket)
{
    return endian_name(QAudioFormat::Endian(value), bracket);
}

// QAudioDeviceInfo reports types and byte orders as enum lists, but combo data and DeviceFormats
// hold ints, so each enum value is cast.
template <typename T>
QList<int> as_ints(const QList<T>& values)
{
    QList<int> out;
    out.reserve(values.size());
    for (const T& v : values)
        out.append(int(v));
    return out;
}

// Example: for reported sizes {8, 16}, the combo holds "8", "16", a separator and "[32]"; for an
// empty list it holds the separator and all three standard sizes, each bracketed.
template <size_t N>
void fill_combo(QComboBox* combo, const QList<int>& reported, const int (&standard)[N], QString (*text)(int, bool),
                bool select, int preferred)
{
    combo->clear();
    for (int v : reported)
        combo->addItem(text(v, false), v);
    // The separator item carries no data, so find_data never matches it.
    combo->insertSeparator(combo->count());
    for (int v : standard) {
        // The check runs over the whole combo, so a standard value the device reports appears only
        // once, unbracketed.
        if (find_data(combo, v) < 0)
            combo->addItem(text(v, true), v);
    }
    // If select is false, or the preferred value is missing from the combo, the index is -1 and no
    // item is selected.
    combo->setCurrentIndex(select ? find_data(combo, preferred) : -1);
    // The combo's own minimum stays that of its first entries: a narrow dock
    // would cut the new ones.
    combo->setMinimumWidth(combo->sizeHint().width());
}

}  // namespace

// Entries are appended to what the combo already holds; nothing is cleared first.
void add_devices(QComboBox* combo, QAudio::Mode mode)
{
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(mode);
    for (const QAudioDeviceInfo& device : devices)
        combo->addItem(device.deviceName(), QVariant::fromValue(device));
}

int find_device(const QComboBox* combo, const QString& name)
{
    return combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

QAudioDeviceInfo device_at(const QComboBox* combo, int index)
{
    if (index < 0 || index >= combo->count())
        return QAudioDeviceInfo();
    // An entry without a device, such as a separator or an absent device's entry, has no user
    // data, and the conversion then yields a null QAudioDeviceInfo.
    return combo->itemData(index).value<QAudioDeviceInfo>();
}

namespace {

// The item data role of an absent device's kept name.
constexpr int KEPT_NAME = Qt::UserRole + 1;

}  // namespace

int add_absent_device(QComboBox* combo, const QString& name)
{
    if (name.isEmpty())
        return -1;
    combo->insertSeparator(combo->count());
    combo->addItem(QLatin1Char('[') + name + QLatin1Char(']'));
    // The bracketed text is only for display. The bare name goes under KEPT_NAME, and no device is
    // stored, so device_at returns a null device for this entry.
    combo->setItemData(combo->count() - 1, name, KEPT_NAME);
    return combo->count() - 1;
}

QString device_name(const QComboBox* combo, int index)
{
    if (index < 0 || index >= combo->count())
        return QString();
    // The kept name is checked first, because an absent entry's text carries the brackets.
    const QVariant kept = combo->itemData(index, KEPT_NAME);
    if (kept.isValid())
        return kept.toString();
    const QAudioDeviceInfo device = device_at(combo, index);
    return device.isNull() ? combo->itemText(index) : device.deviceName();
}

int settle_missing_device(QComboBox* combo, QAudio::Mode mode, QString* name, LogPanel* log, const QString& message)
{
    const bool input = mode == QAudio::AudioInput;
    // Without a sound server the toolkit still lists one device, without a name.
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(mode);
    // This is also true for an empty list; a single device with a name is enough to count as
    // devices being listed.
    const bool none = std::none_of(devices.begin(), devices.end(),
                                   [](const QAudioDeviceInfo& d) { return !d.deviceName().isEmpty(); });
    if (none) {
        const QString side = input ? QStringLiteral("input") : QStringLiteral("output");
        if (log)
            log->write(ERR_WARNING,
                       name->isEmpty()
                           ? QStringLiteral("No audio %1 device.").arg(side)
                           : QStringLiteral("No audio %1 device; keeping '%2' for the next start.").arg(side, *name),
                       false);
        // With an empty stored name, nothing is added and -1 is returned, so no entry gets
        // selected.
        return add_absent_device(combo, *name);
    }
    // The stored name is saved before it is overwritten with the default's, for use in the
    // critical message.
    const QString stored = *name;
    const QAudioDeviceInfo device =
        input ? QAudioDeviceInfo::defaultInputDevice() : QAudioDeviceInfo::defaultOutputDevice();
    *name = device.deviceName();
    // No name at all (a first run without a device) asks for the default.
    if (!stored.isEmpty() && log)
        log->write(ERR_CRITICAL, message.arg(stored), false);
    // The default's name is looked up among the entries add_devices appended; the result is -1
    // when it is not among them.
    return find_device(combo, *name);
}

DeviceFormats device_formats(const QAudioDeviceInfo& device)
{
    DeviceFormats f;
    if (device.isNull())
        return f;
    // Sizes and rates already come as int lists; types and orders go through as_ints.
    f.sizes = device.supportedSampleSizes();
    f.types = as_ints(device.supportedSampleTypes());
    f.orders = as_ints(device.supportedByteOrders());
    f.rates = device.supportedSampleRates();
    f.preferred = device.preferredFormat();
    return f;
}

void fill_formats(QComboBox* bits, QComboBox* type, QComboBox* endian, QComboBox* rate, const DeviceFormats& f,
                  bool select_preferred)
{
    fill_combo(bits, f.sizes, STANDARD_SIZES, number_text, select_preferred, f.preferred.sampleSize());
    fill_combo(type, f.types, STANDARD_TYPES, type_text, select_preferred, int(f.preferred.sampleType()));
    fill_combo(endian, f.orders, STANDARD_ORDERS, order_text, select_preferred, int(f.preferred.byteOrder()));
    fill_combo(rate, f.rates, STANDARD_RATES, number_text, select_preferred, f.preferred.sampleRate());
}

void couple_sample_size(QComboBox* type, QComboBox* endian, int bits)
{
    // Any size other than 8 takes SIGNED and LITTLE. If a combo does not list the chosen value, it
    // is left without a selection.
    if (bits == 8) {
        select_data(type, QAudioFormat::UnSignedInt);
        select_data(endian, QAudioFormat::BigEndian);
    } else {
        select_data(type, QAudioFormat::SignedInt);
        select_data(endian, QAudioFormat::LittleEndian);
    }
}

bool format_refused(int bits, int rate, LogPanel* log, const QString& prefix)
{
    // log is dereferenced without a check, so it must not be null. 5644800 itself passes silently;
    // 5644801 warns but is still not refused.
    if (rate > HIGHEST_STANDARD_RATE)
        log->write(ERR_WARNING, prefix + QStringLiteral("%1 Hz sampling rate not tested.").arg(rate), false);
    // 12 bits gives 12 % 8 = 4 and is refused, as is 40; 24 passes. 0 also passes this check, and
    // pcm_format_usable refuses it later.
    if (bits % 8 > 0 || bits > 32) {
        log->write(ERR_CRITICAL,
                   prefix + QStringLiteral("%1 bits sample size not supported. Resetting default.").arg(bits), false);
        return true;
    }
    return false;
}

QAudioFormat pcm_format(int bits, int type, int endian, int rate, int channels)
{
    QAudioFormat format;
    // The codec is named by the PCM MIME type.
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleSize(bits);
    format.setSampleType(QAudioFormat::SampleType(type));
    format.setByteOrder(QAudioFormat::Endian(endian));
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    return format;
}

bool pcm_format_usable(const QAudioFormat& format)
{
    const int bits = format.sampleSize();
    // Example: 24 bits at 44100 Hz with 2 channels passes, while 12 bits, a rate of 0 or 0
    // channels fails.
    return format.isValid() && (bits == 8 || bits == 16 || bits == 24 || bits == 32) && format.sampleRate() > 0
           && format.channelCount() > 0;
}
