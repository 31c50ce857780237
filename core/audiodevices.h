#ifndef KARVELITH_CORE_AUDIODEVICES_H
#define KARVELITH_CORE_AUDIODEVICES_H

// What the input and the output panel share of their combos: the device
// combo (a device in each entry's data), the four format combos (the
// device's own values, a separator, then the standard values it does not
// report, in brackets), the sample-size coupling and the checks of a format.

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QList>
#include <QString>

class LogPanel;
class QComboBox;

// What a device reports, one list per format combo, and the value of each
// that it prefers.
struct DeviceFormats {
    QList<int> sizes;
    QList<int> types;
    QList<int> orders;
    QList<int> rates;
    QAudioFormat preferred;
};

// Appends one entry per device of that direction: the name, the device as data.
void add_devices(QComboBox* combo, QAudio::Mode mode);
// The entry whose text is the name, exactly and in the same case; -1 if none.
int find_device(const QComboBox* combo, const QString& name);
// The device held by an entry; a null device for an entry without one or no entry.
QAudioDeviceInfo device_at(const QComboBox* combo, int index);

// Without any device of a direction (no sound server) the stored name is
// kept: after a separator, an entry "[name]" without a device, as the format
// combos set apart what a device does not report. Its index; -1 for no name.
int add_absent_device(QComboBox* combo, const QString& name);
// The name an entry stands for: its device's, the name an absent device's
// entry keeps, else the entry's text (the loopback's); empty for no entry.
QString device_name(const QComboBox* combo, int index);
// The entry for a stored name that is not listed. With devices listed, the
// default device's (-1 if that is not listed either): the name becomes the
// default's and the message (its %1 the stored name) is logged as critical,
// unless no name was stored. Without any device, the absent device's entry,
// with a warning.
int settle_missing_device(QComboBox* combo, QAudio::Mode mode, QString* name, LogPanel* log, const QString& message);

DeviceFormats device_formats(const QAudioDeviceInfo& device);
// Refills the four combos from the lists; with select_preferred, each combo
// shows the preferred value where it is listed, else none. A null device's
// lists are empty: each combo then holds the separator and every standard
// value in brackets.
void fill_formats(QComboBox* bits, QComboBox* type, QComboBox* endian, QComboBox* rate, const DeviceFormats& formats,
                  bool select_preferred);

// The type and byte order that go with a sample size: UNSIGNED and BIG for
// 8 bits, SIGNED and LITTLE for any other.
void couple_sample_size(QComboBox* type, QComboBox* endian, int bits);

// The commit's checks of a selected format, logged with the prefix before
// each text: a rate above the highest standard rate only warns; true when
// the sample size is no whole number of bytes or above 4 bytes, which the
// panel then replaces by 16 bits.
bool format_refused(int bits, int rate, LogPanel* log, const QString& prefix);

// A PCM format built from the panel's members.
QAudioFormat pcm_format(int bits, int type, int endian, int rate, int channels);
// Whether a stream may be opened with the format. The toolkit's own check
// lets sample size 0 and rate 0 pass, which give the engines a frame of no
// bytes: only 8, 16, 24 and 32 bits at a positive rate are used.
bool pcm_format_usable(const QAudioFormat& format);

#endif
