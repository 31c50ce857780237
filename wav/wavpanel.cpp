/*
 * Lets the user pick, create, record to and play one WAV file at a time, held in wav and opened
 * only through wav_probe. The constructor builds the widgets, then probes the saved file name in
 * ReadWrite mode, so its header is checked and summarised without changing the IN settings.
 * reset() brings the buttons, summary and scroll bar in line with settings->wav_mode, in_power and
 * in_push, and must run after each change to them. Each scroll bar move passes the frame to ar's
 * wav_sweep and writes the matching time into the bar's tooltip.
 */
#include "wav/wavpanel.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/resources.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "wav/wavfile.h"

#include <QAudioFormat>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QtMath>
#include <QToolButton>

#include <algorithm>

namespace {

// A checkable button that keeps to its icon's size, the icon built from the off and on images.
QPushButton* toggle_button(QWidget* parent, const QString& off, const QString& on)
{
    QPushButton* button = new QPushButton(parent);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    button->setIcon(on_off_icon(off, on));
    return button;
}

// A file the user chose and that cannot be used is shown in a box, as well.
void alert_open_failed(LogPanel* log)
{
    if (log)
        log->alert(ERR_CRITICAL, WavPanel::tr("Error opening wav file; see log for details."));
}

}  // namespace

WavPanel::WavPanel(Settings* settings, LogPanel* log, AudioReader* ar, QWidget* parent)
    : QWidget(parent),
      btn_play(nullptr),
      btn_rec(nullptr),
      settings(settings),
      log(log),
      ar(ar),
      txt_file(nullptr),
      btn_open(nullptr),
      btn_create(nullptr),
      scb_play(nullptr),
      txt_info(nullptr),
      wav(nullptr)
{
    // The widgets come first: wav_probe and reset() write into txt_file, txt_info and scb_play.
    init_resources();
    setup_ui();
    // A given name opens without a dialog and, on failure, without an alert box; an empty name
    // probes nothing.
    if (!settings->wav_filename.isEmpty())
        wav_probe(settings->wav_filename, QIODevice::ReadWrite);
    reset();
}

void WavPanel::setup_ui()
{
    QHBoxLayout* row = new QHBoxLayout(this);
    row->addStretch();
    setup_buttons(row);
    row->addStretch();
    setup_file(row);
    row->addStretch();
    setup_info(row);
    row->addStretch();

    // The Open and New buttons both go through wav_probe; only the mode differs.
    connect(btn_open, &QToolButton::clicked, this, &WavPanel::btn_open_clicked);
    connect(btn_create, &QToolButton::clicked, this, &WavPanel::btn_create_clicked);
    connect(scb_play, &QScrollBar::valueChanged, this, &WavPanel::scb_play_valueChanged);
}

void WavPanel::setup_buttons(QHBoxLayout* row)
{
    btn_rec = toggle_button(this, QStringLiteral(":/res/rec-off.png"), QStringLiteral(":/res/rec-on.png"));
    set_tool_tip(
        btn_rec, tr("Rec"),
        tr("Start / Stop recording input samples to a standad *.wav file.<br><b>NB</b>: &lt;IN&gt; must be on."));
    row->addWidget(btn_rec);

    btn_play = toggle_button(this, QStringLiteral(":/res/play-off.png"), QStringLiteral(":/res/play-on.png"));
    set_tool_tip(btn_play, tr("Play / Stop"),
                 tr("Read input samples from a standad *.wav file.<br><b>NB</b>: &lt;IN&gt; must be off.<br>The "
                    "scroll bar on the right will be activated to scroll the file entire contents,<br><b>NB</b>: "
                    "if &lt;IN&gt;/&lt;Push T&gt; is on,the file will be instead 'auto-played' at the selected "
                    "time interval.<br>"));
    row->addWidget(btn_play);
}

// The file field with its two buttons, the play scroll bar below them.
void WavPanel::setup_file(QHBoxLayout* row)
{
    QGridLayout* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("File:"), this), 0, 0);
    txt_file = new QLineEdit(this);
    txt_file->setReadOnly(true);
    set_tool_tip(txt_file, tr("File name"),
                 tr("The full parh of the *.wav file to write-to/read-from.<br>You can change this via the two "
                    "buttons on the right."));
    grid->addWidget(txt_file, 0, 1);
    btn_open = new QToolButton(this);
    btn_open->setIcon(QIcon(QStringLiteral(":/res/folder.png")));
    set_tool_tip(btn_open, tr("Open file"),
                 tr("Open an existing *.wav file to write-to/read-from.<br><b>NB</b>: ALL PREVIOUS CONTENTS WILL "
                    "BE OVERWRITTEN."));
    grid->addWidget(btn_open, 0, 2);
    btn_create = new QToolButton(this);
    btn_create->setIcon(QIcon(QStringLiteral(":/res/file-add.png")));
    set_tool_tip(btn_create, tr("New file"), tr("Create a new *.wav file to write-to/read-from.<br>"));
    grid->addWidget(btn_create, 0, 3);
    scb_play = new QScrollBar(Qt::Horizontal, this);
    scb_play->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(scb_play, 1, 0, 1, 4);
    row->addLayout(grid, 15);
}

void WavPanel::setup_info(QHBoxLayout* row)
{
    txt_info = new QTextEdit(this);
    txt_info->setReadOnly(true);
    txt_info->setFont(settings->font);
    txt_info->document()->setDocumentMargin(0);
    txt_info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt_info->setLineWrapMode(QTextEdit::NoWrap);
    // Two file-field heights, or more when the font needs it for the four
    // lines of a summary, which would otherwise be cut off.
    txt_info->setPlainText(QStringLiteral("\n\n\n"));
    // Three newlines make the four lines of a summary; their laid-out height plus the frame above
    // and below is the least height that shows them all.
    const int summary = qCeil(txt_info->document()->size().height()) + 2 * txt_info->frameWidth();
    txt_info->setFixedHeight(std::max(2 * txt_file->height(), summary));
    txt_info->setPlainText(tr("No file loaded."));
    row->addWidget(txt_info, 5);
}

void WavPanel::reset()
{
    // Play needs IN off, no recording and a file name; Rec only needs a name and no playback; the
    // file can be changed only while neither runs.
    const int mode = settings->wav_mode;
    const bool named = !settings->wav_filename.isEmpty();
    btn_play->setEnabled(settings->in_power == 0 && mode != WAV_MODE_REC && named);
    btn_rec->setEnabled(mode != WAV_MODE_PLAY && named);
    btn_open->setEnabled(mode == WAV_MODE_OFF);
    btn_create->setEnabled(mode == WAV_MODE_OFF);
    txt_file->setEnabled(mode == WAV_MODE_OFF);
    const bool playing = mode == WAV_MODE_PLAY;
    // The bar is only for scrolling by hand, so it is off whenever in_push is 0 or more.
    scb_play->setEnabled(playing && settings->in_push < 0);
    txt_info->setStyleSheet(QStringLiteral("QTextEdit{%1%2}")
                                .arg(color_to_css(settings->display_back, QStringLiteral("background"), false),
                                     color_to_css(settings->text_info, QStringLiteral("color"), false)));
    if (!wav)
        return;
    // A recording's summary was taken when it was created empty; once the
    // file is completed it tells what was recorded.
    if (!wav->isWritable()) {
        const QString info = wav->to_info();
        if (txt_info->toPlainText() != info)
            txt_info->setPlainText(info);
    }

    // A sweep spans sweep_frames stored frames, one per timebase_ratio file
    // frames: the last position must still leave a whole sweep of the file.
    const qint64 span = ar ? qint64(ar->sweep_frames) * std::max(1, settings->timebase_ratio) : 0;
    // For example 48000 frames with sweep_frames 1000 and timebase_ratio 2 give a span of 2000 and
    // a last position of 46000; a file shorter than one span gives 0. A ratio below 1 counts as 1.
    const int last = int(std::max<qint64>(0, wav->frame_count() - span));
    // Frames per display division: at 48000 Hz, timebase_dt 100, 10 divisions and zoom 1 this is
    // 48 * 100 / 10 = 480, so a step is 480 frames and a page 4800; below one frame the step stays
    // 1.
    const double division =
        wav->sample_rate / 1000.0 * settings->timebase_dt / settings->display_t_divs / settings->timebase_zoom_x;
    const int step = division > 1 ? int(division) : 1;

    // Set without reporting: a value clamped by the new range, or the return
    // to 0 while the reader plays the file by itself, must not read a sweep
    // in between. The shown sweep is read once below.
    const int before = scb_play->value();
    QObject::disconnect(scb_play, nullptr, this, nullptr);
    scb_play->setRange(0, last);
    scb_play->setSingleStep(step);
    scb_play->setPageStep(step * settings->display_t_divs);
    // While the file is played by itself the bar rests at its start.
    if (playing && settings->in_push >= 0)
        scb_play->setValue(0);
    connect(scb_play, &QScrollBar::valueChanged, this, &WavPanel::scb_play_valueChanged);

    // Scrolling by hand reads the sweep now shown; otherwise only the tooltip follows a value that
    // the new range moved.
    if (playing && settings->in_push < 0)
        scb_play_valueChanged(scb_play->value());
    else if (scb_play->value() != before)
        show_time(scb_play->value());
}

// The IN format is checked against the ranges WavFile's fmt check accepts, so a recording can
// always be opened again; an empty string means it passes.
QString WavPanel::record_format_error() const
{
    const int bits = settings->in_bits;
    const int channels = settings->in_channels;
    const int rate = settings->in_rate;
    const int type = settings->in_type;
    const bool bits_ok = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool channels_ok = channels == 1 || channels == 2;
    const bool rate_ok = rate >= 1 && rate <= WavFile::max_sample_rate;
    const bool type_ok = type >= QAudioFormat::Unknown && type <= QAudioFormat::Float;
    if (bits_ok && channels_ok && rate_ok && type_ok)
        return QString();
    return QStringLiteral("a WAV file in this IN format could not be played back [bits: %1; channels: %2; rate: %3; "
                          "type: %4]")
        .arg(bits)
        .arg(channels)
        .arg(rate)
        .arg(type);
}

// An empty name asks the user with a dialog; WriteOnly creates a recording, any other mode opens
// an existing file. Returns the open file, owned by the panel, or nullptr.
WavFile* WavPanel::wav_probe(QString name, QIODevice::OpenModeFlag mode)
{
    // Only an interactive choice shows alert boxes and starts the bar again at 0.
    const bool chosen = name.isEmpty();

    // Refused before anything is released, asked or touched: the held file
    // and the file on disk stay as they are.
    if (mode == QIODevice::WriteOnly) {
        const QString why = record_format_error();
        if (!why.isEmpty()) {
            log_write(log, ERR_CRITICAL, QStringLiteral("Cannot record: %1.").arg(why));
            if (chosen)
                alert_open_failed(log);
            return nullptr;
        }
    }

    // Closing before deleting completes a held recording's sizes and type byte.
    if (wav) {
        wav->close();
        delete wav;
        wav = nullptr;
    }

    if (chosen) {
        const QString shown = txt_file->text();
        // The dialog starts at the file shown, or at app_data(QString()) when none is shown.
        // Cancelling it leaves no file held, as the old one is already released.
        const QString start = shown.isEmpty() ? app_data(QString()) : QFileInfo(shown).absoluteFilePath();
        const QString filter = tr("wav audio files (*.wav);; all files (*.*)");
        if (mode == QIODevice::WriteOnly)
            name = QFileDialog::getSaveFileName(this, tr("Create new wav file"), start, filter);
        else
            name = QFileDialog::getOpenFileName(this, tr("Open existing wav file"), start, filter);
        if (name.isEmpty())
            return nullptr;
    }

    // The name is stored and shown even when the open fails, so the field tells which file was
    // refused.
    settings->wav_filename = name;
    txt_file->setText(name);
    wav = new WavFile(settings, log, this);
    if (wav->open(name, mode)) {
        txt_info->setPlainText(wav->to_info());
        // A file probed from the constructor keeps the bar's position.
        if (chosen)
            scb_play->setValue(0);
        reset();
        return wav;
    }

    // A refused file is not kept: the summary marks it invalid and the bar gets an empty range.
    delete wav;
    wav = nullptr;
    txt_info->setHtml(QStringLiteral("<font color='%1'>%2</font>")
                          .arg(color_to_html(settings->text_critical), tr("INVALID WAV FILE")));
    scb_play->setRange(0, 0);
    if (chosen)
        alert_open_failed(log);
    return nullptr;
}

void WavPanel::btn_open_clicked()
{
    // ReadWrite probes: the header is checked and summarised, the IN settings stay as they are.
    wav_probe(QString(), QIODevice::ReadWrite);
}

void WavPanel::btn_create_clicked()
{
    // WriteOnly first checks the IN format, then writes the header of a new, empty recording.
    wav_probe(QString(), QIODevice::WriteOnly);
}

void WavPanel::scb_play_valueChanged(int value)
{
    // Without ar only the tooltip follows the bar.
    if (ar)
        ar->wav_sweep(value);
    show_time(value);
}

void WavPanel::show_time(int value)
{
    // The value is a frame index: 24000 at 48000 Hz shows 500.000 ms; a rate of 0 shows 0.
    const double ms = settings->in_rate > 0 ? double(value) / settings->in_rate * 1000.0 : 0.0;
    scb_play->setToolTip(QStringLiteral("t(0): %1 ms").arg(ms, 0, 'f', 3));
}
