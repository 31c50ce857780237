// The settings file: one "key:value" line per saved member under a header.

#include "core/settings.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/savefile.h"

#include <QBrush>
#include <QFile>
#include <QList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How apply and write_value read and write the untyped member pointer of an Entry; each enum kind
// is stored as its int code.
enum Kind { TEXT, INT, REAL, COLOR, PEN, BYTES, AXES, CHANNEL, EDGE, WAVE };

// One saved member: its key in the file, how its value is parsed and written, and where it lives.
// min and max bound the numeric kinds and are left at 0 for TEXT, COLOR, PEN and BYTES, which
// ignore them.
struct Entry {
    const char* key;
    Kind kind;
    void* member;
    double min;
    double max;
    bool group_end;  // an empty line follows in the file
};

// Every saved member in file order.
std::vector<Entry> entries(Settings* s)
{
    // Built anew on each load and save, with pointers into s, so the table is valid only while s
    // lives. The order here is the order of the saved file, and group_end marks where save puts a
    // blank line.
    return {
        {"IN-dev", TEXT, &s->in_dev, 0, 0, false},
        {"IN-bits", INT, &s->in_bits, 1, 32, false},
        {"IN-type", INT, &s->in_type, 0, 3, false},
        {"IN-endian", INT, &s->in_endian, 0, 1, false},
        {"IN-rate", INT, &s->in_rate, 1, 5644800, false},
        {"IN-channels", INT, &s->in_channels, 1, 2, false},
        {"IN-push", INT, &s->in_push, -1, 1000, true},

        {"OUT-dev", TEXT, &s->out_dev, 0, 0, false},
        {"OUT-bits", INT, &s->out_bits, 0, 32, false},
        {"OUT-sign", INT, &s->out_sign, 0, 3, false},
        {"OUT-endian", INT, &s->out_endian, 0, 1, false},
        {"OUT-rate", INT, &s->out_rate, 0, 5644800, false},
        {"OUT-channels", INT, &s->out_channels, 1, 2, false},
        {"OUT-push", INT, &s->out_push, -1, 1000, true},

        {"WAV-filename", TEXT, &s->wav_filename, 0, 0, true},

        {"SET-mode-axes", AXES, &s->mode_axes, 0, 8, false},
        {"SET-mode-channel", CHANNEL, &s->mode_channel, 0, 64, false},
        {"SET-mode-shift-x", INT, &s->mode_shift_x, -500, 500, false},
        {"SET-mode-shift-y", INT, &s->mode_shift_y, -500, 500, false},
        {"SET-trigger-holdoff", REAL, &s->trigger_holdoff, 0, 10000, false},
        {"SET-trigger-edge-type", EDGE, &s->trigger_edge_type, 0, 4, false},
        {"SET-trigger-edge-channel", INT, &s->trigger_edge_channel, 1, 2, false},
        {"SET-trigger-edge-direction", INT, &s->trigger_edge_direction, -1, 1, false},
        {"SET-trigger-edge-threshold", REAL, &s->trigger_edge_threshold, -100, 100, true},

        {"CTR-timebase-dt", INT, &s->timebase_dt, 1, 10000, false},
        {"CTR-timebase-ratio", INT, &s->timebase_ratio, 1, 100, false},
        {"CTR-timebase-zoom-x", REAL, &s->timebase_zoom_x, 1, 100, false},
        {"CTR-timebase-offset-x", REAL, &s->timebase_offset_x, -500, 500, false},
        {"CTR-voltage-v-pk", INT, &s->voltage_v_pk, 0.001, 999999, false},
        {"CTR-voltage-zoom-y", REAL, &s->voltage_zoom_y, 1, 100, false},
        {"CTR-voltage-offset-y", REAL, &s->voltage_offset_y, -500, 500, true},

        {"OPT-display-t-divs", INT, &s->display_t_divs, 1, 20, false},
        {"OPT-display-v-divs", INT, &s->display_v_divs, 1, 20, false},
        {"OPT-display-back", COLOR, &s->display_back, 0, 0, false},
        {"OPT-display-grid", PEN, &s->display_grid, 0, 0, false},
        {"OPT-samples-stroke", INT, &s->samples_stroke, 0, 1, false},
        {"OPT-samples-ch1", PEN, &s->samples_ch1, 0, 0, false},
        {"OPT-samples-ch2", PEN, &s->samples_ch2, 0, 0, false},
        {"OPT-text-info", COLOR, &s->text_info, 0, 0, false},
        {"OPT-text-notice", COLOR, &s->text_notice, 0, 0, false},
        {"OPT-text-warning", COLOR, &s->text_warning, 0, 0, false},
        {"OPT-text-critical", COLOR, &s->text_critical, 0, 0, true},

        // The function panels set delays of up to 1000 ms.
        {"FG1-wave", WAVE, &s->fg1.wave, 0, function_wave_max(), false},
        {"FG1-frequency", REAL, &s->fg1.frequency, 1, 20000, false},
        {"FG1-peak", REAL, &s->fg1.peak, -100, 100, false},
        {"FG1-delay", REAL, &s->fg1.delay, 0, 1000, false},
        {"FG1-duty", REAL, &s->fg1.duty, 0, 100, true},

        {"FG2-wave", WAVE, &s->fg2.wave, 0, function_wave_max(), false},
        {"FG2-frequency", REAL, &s->fg2.frequency, 1, 20000, false},
        {"FG2-peak", REAL, &s->fg2.peak, -100, 100, false},
        {"FG2-delay", REAL, &s->fg2.delay, 0, 1000, false},
        {"FG2-duty", REAL, &s->fg2.duty, 0, 100, true},

        {"UART-bits", INT, &s->uart_bits, 5, 8, false},
        {"UART-parity", INT, &s->uart_parity, 0, 1, false},
        {"UART-stop", INT, &s->uart_stop, 0, 3, false},
        {"UART-bps", INT, &s->uart_bps, 1, 1000000, false},
        {"UART-rx-ch", INT, &s->uart_rx_ch, 1, 2, false},
        {"UART-tx-ch", INT, &s->uart_tx_ch, 1, 2, false},
        {"UART-view-state", INT, &s->uart_view_state, 0, 1, false},
        {"UART-view-codec", TEXT, &s->uart_view_codec, 0, 0, false},
        {"UART-view-tx-hex", INT, &s->uart_view_tx_hex, 0, 1, false},
        {"UART-view-rx-hex", INT, &s->uart_view_rx_hex, 0, 1, false},
        {"UART-view-rx-wrap", INT, &s->uart_view_rx_wrap, 0, 1, false},
        {"UART-view-rx-scroll", INT, &s->uart_view_rx_scroll, 0, 1, false},
        {"UART-view-rx-file", TEXT, &s->uart_view_rx_file, 0, 0, true},

        {"window-geometry", BYTES, &s->window_geometry, 0, 0, false},
        {"window-state", BYTES, &s->window_state, 0, 0, false},
    };
}

// Numbers in messages read as QString::arg(double) writes them.
QString num(double value)
{
    // For example, 5644800 reads "5.6448e+06" and 0.001 reads "0.001".
    return QString::number(value, 'g', 6);
}

// Text values are UTF-8 in the file; a zero byte ends the text.
QString text_of(const QByteArray& value)
{
    // For example, the bytes "ab", a zero byte, then "cd" load as "ab".
    const int zero = value.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? value : value.left(zero));
}

// Load-time messages go to the log's memorize; without a log they are dropped.
void memorize(Settings* s, ErrLevel level, const QString& text)
{
    if (s->log)
        s->log->memorize(level, text);
}

// The loader's warnings by kind. A damaged file can hold a bad line per
// line; each kind is listed in full for its first lines, which show what the
// damage looks like and where it starts, and then counted, so the log and the
// start stay bounded whatever the file holds.
enum Warning { BAD_LINE, UNKNOWN_KEY, BAD_NUMBER, OUT_OF_RANGE, BAD_COLOR, BAD_PEN, WARNING_KINDS };
// Indexed by Warning; the same texts name the kind in the folded summary line.
const char* const warning_names[WARNING_KINDS] = {
    "Skipping invalid settings line",
    "Ignoring unknown setting",
    "Invalid number",
    "Number out of range",
    "Invalid color",
    "Invalid pen",
};
// The number of warnings of one kind that are written out in full per load; later ones are only
// counted.
constexpr int WARNINGS_LISTED = 20;

// listed counts the warnings written in full; folded counts those only counted, on lines
// first_line to last_line.
struct WarningCount {
    int listed = 0;
    int folded = 0;
    int first_line = 0;
    int last_line = 0;
};

// Set while load() reads the file; parse_* called on their own list all.
struct WarningFold {
    // Starts at 1 for the header; load raises it before reading each further line, so the first
    // key line is 2.
    int line = 0;  // the file's line being read, from 1
    WarningCount counts[WARNING_KINDS];
};
// Points at load()'s local fold only while the key lines are read, and is reset to null before
// load returns, so parse_* calls made at any other time never fold.
WarningFold* loading = nullptr;

// Whether a warning of the kind is listed; one not listed is only counted,
// and its text is never made.
bool listed(Warning kind)
{
    // Outside load() nothing is counted and every warning is written.
    if (!loading)
        return true;
    WarningCount& c = loading->counts[kind];
    if (c.listed < WARNINGS_LISTED) {
        ++c.listed;
        return true;
    }
    // The post-increment tests the count before this warning, so only the first folded warning
    // sets first_line.
    if (c.folded++ == 0)
        c.first_line = loading->line;
    c.last_line = loading->line;
    return false;
}

// One line per kind with what was counted and not listed.
void memorize_folded(Settings* s, const WarningFold& fold)
{
    for (int kind = 0; kind < WARNING_KINDS; ++kind) {
        const WarningCount& c = fold.counts[kind];
        if (c.folded == 0)
            continue;
        memorize(s, ERR_WARNING,
                 QStringLiteral("%1 more warnings like \"%2\" not listed (lines %3 to %4) [file-name: %5].")
                     .arg(QString::number(c.folded), QLatin1String(warning_names[kind]), QString::number(c.first_line),
                          QString::number(c.last_line), s->file_name));
    }
}

// Save-time messages go to the log's write instead of memorize; without a log they are dropped.
void report(Settings* s, ErrLevel level, const QString& text)
{
    if (s->log)
        s->log->write(level, text, false);
}

// Parses one value into the member of its entry. A value that fails parsing leaves the member's
// current value, which is passed as the default.
void apply(Settings* s, const Entry& e, const QByteArray& value)
{
    const QString key = QString::fromLatin1(e.key);
    switch (e.kind) {
    case TEXT:
        *static_cast<QString*>(e.member) = text_of(value);
        break;
    case INT: {
        // Truncated, then kept within the whole numbers of the range: 0.5
        // for a range from 0.001 loads as 1, a value the loader takes back.
        int* m = static_cast<int*>(e.member);
        const int number = static_cast<int>(s->parse_num(key, value, e.min, e.max, *m));
        *m = std::clamp(number, static_cast<int>(std::ceil(e.min)), static_cast<int>(std::floor(e.max)));
        break;
    }
    case REAL: {
        double* m = static_cast<double*>(e.member);
        *m = s->parse_num(key, value, e.min, e.max, *m);
        break;
    }
    case COLOR: {
        QColor* m = static_cast<QColor*>(e.member);
        *m = s->parse_color(key, value, false, *m);
        break;
    }
    case PEN: {
        QPen* m = static_cast<QPen*>(e.member);
        *m = s->parse_pen(key, value, *m);
        break;
    }
    // Reads back the hex that write_value writes for BYTES.
    case BYTES:
        *static_cast<QByteArray*>(e.member) = QByteArray::fromHex(value);
        break;
    case AXES: {
        AxesMode* m = static_cast<AxesMode*>(e.member);
        *m = static_cast<AxesMode>(static_cast<int>(s->parse_num(key, value, e.min, e.max, *m)));
        break;
    }
    case CHANNEL: {
        DisplayChannel* m = static_cast<DisplayChannel*>(e.member);
        *m = static_cast<DisplayChannel>(static_cast<int>(s->parse_num(key, value, e.min, e.max, *m)));
        break;
    }
    case EDGE: {
        EdgeType* m = static_cast<EdgeType*>(e.member);
        *m = static_cast<EdgeType>(static_cast<int>(s->parse_num(key, value, e.min, e.max, *m)));
        break;
    }
    case WAVE: {
        FunctionWave* m = static_cast<FunctionWave*>(e.member);
        *m = static_cast<FunctionWave>(static_cast<int>(s->parse_num(key, value, e.min, e.max, *m)));
        break;
    }
    }
}

void write_value(QTextStream& out, Settings* s, const Entry& e)
{
    switch (e.kind) {
    case TEXT:
        // Written as it stands; save has already left out any text with a line feed.
        out << *static_cast<QString*>(e.member);
        break;
    case INT:
        out << *static_cast<int*>(e.member);
        break;
    case REAL:
        out << *static_cast<double*>(e.member);
        break;
    case COLOR:
        out << color_to_html(*static_cast<QColor*>(e.member));
        break;
    case PEN:
        out << s->pen_to_str(*static_cast<QPen*>(e.member));
        break;
    case BYTES:
        // Hex keeps any bytes, the line feed included, on one line.
        out << QString::fromLatin1(static_cast<QByteArray*>(e.member)->toHex());
        break;
    case AXES:
        out << static_cast<int>(*static_cast<AxesMode*>(e.member));
        break;
    case CHANNEL:
        out << static_cast<int>(*static_cast<DisplayChannel*>(e.member));
        break;
    case EDGE:
        out << static_cast<int>(*static_cast<EdgeType*>(e.member));
        break;
    case WAVE:
        out << static_cast<int>(*static_cast<FunctionWave*>(e.member));
        break;
    }
}

// A text value with a line feed cannot stand on its one line.
bool breaks_line(const Entry& e)
{
    return e.kind == TEXT && static_cast<const QString*>(e.member)->contains(QLatin1Char('\n'));
}

// Settings come only from a regular file: a pipe or a device would hold the
// start in open() or read(). The file is opened without waiting and checked
// as opened, so nothing can be swapped in between.
bool open_regular(QFile* file, const QString& name)
{
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; fstat then refuses
    // anything but a regular file.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // On success the QFile owns the descriptor and closes it; on any failure here the descriptor
    // is closed by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

// Reads the file named by file_name over the current members; keys absent from the file keep their
// current values, and on false no member has changed.
bool Settings::load()
{
    QFile file;
    if (!open_regular(&file, file_name)) {
        memorize(this, ERR_NOTICE, QStringLiteral("Loading default settings (first run?)."));
        return false;
    }

    // Read whole and cut here, in place: a line read without a length bound
    // costs the device's full buffer per line, and a list of millions of
    // lines costs more than the file.
    const QByteArray text = file.readAll();
    // A file without a line feed is all header, and the loop below then reads nothing.
    const int header_end = text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n');
    const QString header = QString::fromUtf8(text.left(header_end).trimmed());
    // Only the start and the end of the header are checked, so the header that save writes,
    // "Karvelith 1.0 - SETTINGS", passes whatever the version in between.
    if (!header.startsWith(QLatin1String("Karvelith")) || !header.endsWith(QLatin1String("SETTINGS"))) {
        memorize(this, ERR_WARNING,
                 QStringLiteral("Invalid settings, loading defaults [file-name: %1; invalid header].").arg(file_name));
        return false;
    }

    const std::vector<Entry> table = entries(this);
    WarningFold fold;
    // Every return between here and the reset below is absent, so the pointer to the local fold
    // never outlives it.
    loading = &fold;
    fold.line = 1;
    // from is the start of the next line; a last line with no line feed ends at the end of the
    // text.
    for (int from = header_end + 1; from < text.size();) {
        const int found = text.indexOf('\n', from);
        const int end = found < 0 ? text.size() : found;
        ++fold.line;
        // Points into text without copying it; text lives past the loop.
        const QByteArray line = QByteArray::fromRawData(text.constData() + from, end - from).trimmed();
        // Skips the line feed; after a last line without one, from is one past the size and the
        // loop ends.
        from = end + 1;
        QByteArray value;
        // Empty and bad lines give an empty key and are skipped; parse_line has already warned
        // about a bad line.
        const QString key = parse_line(line, &value);
        if (key.isEmpty())
            continue;
        const QByteArray key_bytes = key.toUtf8();
        bool known = false;
        // A key that appears twice is applied twice, so its later line wins.
        for (const Entry& e : table) {
            if (key_bytes == e.key) {
                apply(this, e, value);
                known = true;
                break;
            }
        }
        if (!known && listed(UNKNOWN_KEY))
            memorize(this, ERR_WARNING,
                     QStringLiteral("Ignoring unknown setting: '%1' [file-name: %2].").arg(key, file_name));
    }
    loading = nullptr;
    // Written after the reset, so the summary lines are never counted themselves.
    memorize_folded(this, fold);

    memorize(this, ERR_INFO, QStringLiteral("Loaded last settings [file-name: %1].").arg(file_name));
    return true;
}

bool Settings::save()
{
    return save(file_name);
}

// Writes the header, a blank line, then each entry as "key:value", with a blank line after each
// group but the last, so the file ends with the window-state line.
bool Settings::save(const QString& path)
{
    // A failed save keeps the previous file whole wherever it can.
    SaveFile file(path);
    if (!file.open()) {
        report(this, ERR_CRITICAL,
               QStringLiteral("Could not open settings [file-name: %1; file-error(%2): %3].")
                   .arg(path, QString::number(file.error()), file.errorString()));
        return false;
    }

    // The stream writes through SaveFile's device; nothing reaches the target until finish
    // commits.
    QTextStream out(file.device());
    // Text values are written as UTF-8, which text_of reads back.
    out.setCodec("UTF-8");
    out << "Karvelith 1.0 - SETTINGS\n\n";
    const std::vector<Entry> table = entries(this);
    for (size_t i = 0; i < table.size(); ++i) {
        const Entry& e = table[i];
        if (breaks_line(e)) {
            // Written raw, the text after the break would be read back as
            // further key lines; left out, the key keeps its default.
            report(this, ERR_WARNING,
                   QStringLiteral("Not saving <%1>: its text holds a line break [file-name: %2].")
                       .arg(QString::fromLatin1(e.key), path));
        } else {
            // The key is written with no space around the colon, so TEXT values read back without
            // a leading space.
            out << e.key << ':';
            write_value(out, this, e);
            out << '\n';
        }
        if (e.group_end && i + 1 < table.size())
            out << '\n';
    }
    // finish() renames over the previous file; it reports its own failure.
    if (!file.finish(out)) {
        // Stream status and file error both go in the message, because finish fails on either.
        report(this, ERR_CRITICAL,
               QStringLiteral("Could not save settings [file-name: %1; stream-status: %2; file-error(%3): %4].")
                   .arg(path, QString::number(out.status()), QString::number(file.error()), file.errorString()));
        return false;
    }
    report(this, ERR_NOTICE, QStringLiteral("Saved settings to '%1'.").arg(path));
    return true;
}

// Splits "key:value" at the first colon; the value is everything after it, further colons
// included, and the key is trimmed. Example: "IN-rate: 48000" gives key "IN-rate" and value "
// 48000", which parse_num trims.
QString Settings::parse_line(const QByteArray& line, QByteArray* value)
{
    if (line.isEmpty())
        return QString();
    const int colon = line.indexOf(':');
    // -1 means no colon and 0 an empty key; both are bad lines.
    if (colon < 1) {
        if (listed(BAD_LINE))
            memorize(this, ERR_WARNING,
                     QStringLiteral("Skipping invalid settings line: %1 [file-name: %2].")
                         .arg(QString::fromUtf8(line), file_name));
        return QString();
    }
    // A caller that passes no value pointer gets the key alone.
    if (value)
        *value = line.mid(colon + 1);
    return QString::fromUtf8(line.left(colon).trimmed());
}

// Returns def when the value is not a number or lies outside min to max, both ends included; def
// itself is not checked against the range.
double Settings::parse_num(const QString& key, const QByteArray& value, double min, double max, double def)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok) {
        if (listed(BAD_NUMBER))
            memorize(this, ERR_WARNING,
                     QStringLiteral("Invalid <%1>, setting default: %2 [parse_num(\"%3\"); file-name: %4].")
                         .arg(key, num(def), QString::fromUtf8(value), file_name));
        return def;
    }
    // NaN fails both comparisons, so it is tested on its own; without the test it would pass the
    // range check.
    if (std::isnan(number) || number < min || number > max) {
        if (listed(OUT_OF_RANGE))
            memorize(this, ERR_WARNING,
                     QStringLiteral("Invalid <%1>, setting default: %2 [\"%3\" out of range (%4 - %5); file-name: %6].")
                         .arg(key, num(def), QString::fromUtf8(value), num(min), num(max), file_name));
        return def;
    }
    return number;
}

// rgba picks the format that pen_to_str writes for a pen's color; plain colors use the html form
// that write_value writes.
QColor Settings::parse_color(const QString& key, const QByteArray& value, bool rgba, const QColor& def)
{
    const QString text = QString::fromUtf8(value);
    const QColor color = rgba ? color_from_rgba(text) : color_from_html(text);
    if (!color.isValid()) {
        if (listed(BAD_COLOR))
            memorize(this, ERR_WARNING,
                     QStringLiteral("Invalid <%1>, setting default: %2 [invalid color: \"%3\"; file-name: %4].")
                         .arg(key, rgba ? color_to_rgba(def) : color_to_html(def), text, file_name));
        return def;
    }
    return color;
}

// Reads "color;width;style", the form pen_to_str writes. A wrong number of parts keeps the whole
// default pen; a bad part keeps only that part of the default.
QPen Settings::parse_pen(const QString& key, const QByteArray& value, const QPen& def)
{
    const QList<QByteArray> parts = value.split(';');
    if (parts.size() != 3) {
        if (listed(BAD_PEN))
            memorize(this, ERR_WARNING,
                     QStringLiteral("Invalid <%1>, setting default: %2 [invalid pen: \"%3\"; file-name: %4].")
                         .arg(key, pen_to_str(def), QString::fromUtf8(value), file_name));
        return def;
    }
    // The suffix names the part in any warning, such as "<OPT-display-grid/width>".
    const QColor color = parse_color(key + QStringLiteral("/color"), parts[0], true, def.color());
    // Widths run from 1 to 5 pixels; a fractional width is truncated.
    const int width = static_cast<int>(parse_num(key + QStringLiteral("/width"), parts[1], 1, 5, def.width()));
    // Styles 1 to 5 are Qt::SolidLine to Qt::DashDotDotLine, so neither NoPen nor a custom dash
    // can load.
    const int style = static_cast<int>(parse_num(key + QStringLiteral("/style"), parts[2], 1, 5, def.style()));
    // Same caps and joins as make_pen, so a pen keeps its shape across a save and a load.
    return QPen(QBrush(color, Qt::SolidPattern), width, static_cast<Qt::PenStyle>(style), Qt::SquareCap, Qt::BevelJoin);
}

QString Settings::pen_to_str(const QPen& pen)
{
    return QStringLiteral("%1;%2;%3")
        .arg(color_to_rgba(pen.color()), QString::number(pen.width()), QString::number(static_cast<int>(pen.style())));
}
