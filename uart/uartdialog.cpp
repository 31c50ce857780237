/*
 * Builds and drives a dialog for a UART link: line settings (bits, parity, stop bits, speed,
 * channels), a transmit line, and a receive view that can also record to a file. Received bytes
 * arrive one at a time in rx_received. Each byte is appended to rx_data and turned into pending
 * text, either hex pairs or characters from the stateful rx_decoder. A zero-interval single-shot
 * timer shows the pending text in batches, and fold_lines keeps rx_view_column in step with the
 * view's last line. redraw_rx rebuilds the whole view from rx_data when the codec or hex mode
 * changes or the buffer is cleared. View options go into settings as soon as they change, while
 * line settings reach settings only through commit, and changed() only signals that a line control
 * moved.
 */
#include "uart/uartdialog.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/resources.h"
#include "core/settings.h"
#include "uart/uartrx.h"
#include "uart/uarttx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// The speeds the Bps box offers, in this order; each item carries its speed as item data, which
// commit copies into settings.
const int speeds[] = {300, 600, 1200, 2400, 4800, 7200, 9600, 14400, 19200, 31250, 38400, 56000, 57600, 74480, 76800};

// The longest line the receive view holds. The view lays out the whole line
// that new text lands on again, so a received line longer than this goes on
// in the view's next line (rx_data keeps it whole): new bytes then cost the
// same however much came before them. Three characters to a hexadecimal pair.
const int rx_view_line_max = 768;

// Record button icons: off while no record file is open, ready while recording but not receiving,
// on while recording and receiving.
const char* const icon_rec_off = ":/res/rec-off.png";
const char* const icon_rec_ready = ":/res/rec-ready.png";
const char* const icon_rec_on = ":/res/rec-on.png";

QIcon icon(const char* path)
{
    return QIcon(QString::fromLatin1(path));
}

// Item data is the channel number, 1 or 2, so the selected data can be stored as the channel
// directly.
QComboBox* channel_box(QWidget* parent)
{
    QComboBox* box = new QComboBox(parent);
    box->addItem(QStringLiteral("CH1"), 1);
    box->addItem(QStringLiteral("CH2"), 2);
    return box;
}

// A mono format leaves only CH1 to choose.
void limit_channels(QComboBox* box, int channels)
{
    // Index 1 is CH2; with a mono format the box is forced to CH1, so a stored CH2 falls back to
    // CH1 in the control.
    set_item_enabled_at(box, 1, channels != 1);
    if (channels == 1)
        box->setCurrentIndex(0);
}

// The current item's data; the stored value while no item is current (a
// stored speed that is none of the listed ones), so 0 is never committed.
int current_data(const QComboBox* box, int stored)
{
    const int value = selected_data(box);
    return value > 0 ? value : stored;
}

// For example, bytes 0x41 0x0A give "41 0a": lowercase, single spaces, no trailing space.
QString hex_pairs(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray from_hex_pairs(QString text)
{
    // Spaces are removed first, so "41 0a" and "410a" both give the bytes 0x41 0x0A.
    return QByteArray::fromHex(text.remove(QLatin1Char(' ')).toLatin1());
}

bool ends_block(QChar c)
{
    // Any of these ends a view line, so the column count restarts after it.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// text as the view shows it after a last line of column characters: a break
// wherever the line would grow past rx_view_line_max, only at a multiple of
// unit characters into text (a hexadecimal pair stays whole) and never inside
// a surrogate pair. column is left at the length of the new last line.
QString fold_lines(const QString& text, int unit, int& column)
{
    QString folded;
    // Room for the text plus about one break per rx_view_line_max characters.
    folded.reserve(text.size() + text.size() / rx_view_line_max + 1);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (ends_block(c)) {
            // Set to -1 so the increment below leaves 0 for the new line; a line ending never gets
            // a break of its own, so a full line followed by a newline gives no empty line.
            column = -1;
        } else if (column >= rx_view_line_max && i % unit == 0 && !c.isLowSurrogate()) {
            folded += QLatin1Char('\n');
            column = 0;
        }
        folded += c;
        ++column;
    }
    return folded;
}

}  // namespace

UartDialog::UartDialog(Settings* settings, LogPanel* log, UartRx* uart_rx, UartTx* uart_tx, QWidget* parent)
    : QDialog(parent),
      btn_rx_power(nullptr),
      btn_rx_rec(nullptr),
      settings(settings),
      log(log),
      uart_tx(uart_tx),
      codec(QTextCodec::codecForName("UTF-8")),
      rx_file(nullptr),
      rx_file_failed(false),
      rx_view_column(0),
      rx_pending_timer(nullptr),
      cmb_codec(nullptr),
      cmb_bps(nullptr),
      spn_bits(nullptr),
      chk_parity(nullptr),
      spn_stop(nullptr),
      cmb_tx_ch(nullptr),
      txt_tx(nullptr),
      chk_tx_hex(nullptr),
      btn_tx_send(nullptr),
      cmb_rx_ch(nullptr),
      chk_rx_hex(nullptr),
      chk_rx_wrap(nullptr),
      chk_rx_scroll(nullptr),
      txt_rx(nullptr),
      btn_rx_text_clear(nullptr),
      btn_rx_text_save(nullptr),
      txt_rx_file(nullptr),
      btn_rx_file_open(nullptr),
      btn_rx_file_create(nullptr)
{
    init_resources();
    // The codec starts as UTF-8, so a decoder exists before any setting is read.
    rx_decoder.reset(codec->makeDecoder());
    // Single-shot with interval 0: show_rx_pending runs once control returns to the event loop, so
    // every byte delivered before then goes into the view in one insert instead of one insert per
    // byte.
    rx_pending_timer = new QTimer(this);
    rx_pending_timer->setSingleShot(true);
    rx_pending_timer->setInterval(0);
    connect(rx_pending_timer, &QTimer::timeout, this, &UartDialog::show_rx_pending);
    setup_ui();
    // Loaded before connect_ui, so loading emits no changed().
    load_line_settings();
    connect_ui();
    // Runs after connect_ui, so the codec and check-box slots fire and apply the stored view
    // options to the view.
    load_view_settings();

    if (uart_rx)
        connect(uart_rx, &UartRx::received, this, &UartDialog::rx_received);

    // Applies the channel limits and button states from the current settings.
    reset();
}

UartDialog::~UartDialog()
{
    // rx_file is owned here; deleting it closes a recording still open.
    delete rx_file;
}

void UartDialog::load_line_settings()
{
    select_data(cmb_bps, settings->uart_bps);
    spn_bits->setValue(settings->uart_bits);
    // uart_parity is read as a flag: any nonzero value checks Parity.
    chk_parity->setChecked(settings->uart_parity != 0);
    spn_stop->setValue(settings->uart_stop);
    select_data(cmb_tx_ch, settings->uart_tx_ch);
    select_data(cmb_rx_ch, settings->uart_rx_ch);
    txt_rx_file->setText(settings->uart_view_rx_file);
}

void UartDialog::load_view_settings()
{
    const QString stored_codec = settings->uart_view_codec;
    const int index = cmb_codec->findText(stored_codec, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The stored name is not in the box. Passing false makes set_codec fall back to UTF-8 and log,
    // and the view is redrawn with that fallback.
    if (index < 0) {
        // The stored name stays in the settings.
        cmb_codec->setCurrentIndex(0);
        set_codec(stored_codec, false);
        redraw_rx();
    } else if (index != cmb_codec->currentIndex()) {
        cmb_codec->setCurrentIndex(index);  // the slot takes the codec
    } else {
        set_codec(stored_codec, true);
        redraw_rx();
    }

    // setChecked emits toggled only on a change of state. An option stored as off therefore keeps
    // the unchecked default and the matching mode set up in setup_rx_view.
    chk_tx_hex->setChecked(settings->uart_view_tx_hex != 0);
    chk_rx_hex->setChecked(settings->uart_view_rx_hex != 0);
    chk_rx_wrap->setChecked(settings->uart_view_rx_wrap != 0);
    chk_rx_scroll->setChecked(settings->uart_view_rx_scroll != 0);
}

void UartDialog::setup_ui()
{
    QGridLayout* grid = new QGridLayout(this);
    setup_line_row(grid);
    // Widgets not yet laid out have their default height here.
    const int gap = spn_bits->height() / 3;
    // Rows 1 and 3 are spacers that separate the line, TX and RX rows, spanning columns 1 to 9.
    grid->addItem(new QSpacerItem(0, gap, QSizePolicy::Minimum, QSizePolicy::Maximum), 1, 1, 1, 9);
    setup_tx_row(grid);
    grid->addItem(new QSpacerItem(0, gap, QSizePolicy::Minimum, QSizePolicy::Maximum), 3, 1, 1, 9);
    setup_rx_row(grid);
    setup_rx_view(grid);
    // Must follow every setup call, since it reads all widget members.
    name_widgets();
    setup_tool_tips();

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("UART - ") + QStringLiteral("Karvelith"));
}

// Row 0: the line settings and the codec.
void UartDialog::setup_line_row(QGridLayout* grid)
{
    // Column 0 is left for the TX and RX labels of the rows below.
    grid->addWidget(new QLabel(tr("Bits:"), this), 0, 1);
    spn_bits = new QSpinBox(this);
    spn_bits->setRange(5, 8);
    grid->addWidget(spn_bits, 0, 2);
    grid->addWidget(new QLabel(tr("Codec:"), this), 0, 3);
    cmb_codec = new QComboBox(this);
    // Every codec name QTextCodec reports, in that order; the first item added becomes current
    // before the slot is connected.
    for (const QByteArray& name : QTextCodec::availableCodecs())
        cmb_codec->addItem(QString::fromLatin1(name));
    // load_line_settings leaves this box alone, and load_view_settings depends on this slot firing
    // after setup.
    connect(cmb_codec, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UartDialog::cmb_codec_currentIndexChanged);
    grid->addWidget(cmb_codec, 0, 4);
    chk_parity = new QCheckBox(tr("Parity"), this);
    grid->addWidget(chk_parity, 0, 5);
    grid->addWidget(new QLabel(tr("Stop:"), this), 0, 6);
    spn_stop = new QSpinBox(this);
    spn_stop->setRange(0, 3);
    grid->addWidget(spn_stop, 0, 7);
    grid->addWidget(new QLabel(tr("Bps:"), this), 0, 8);
    cmb_bps = new QComboBox(this);
    for (const int speed : speeds)
        cmb_bps->addItem(QString::number(speed), speed);
    grid->addWidget(cmb_bps, 0, 9);
}

void UartDialog::setup_tx_row(QGridLayout* grid)
{
    grid->addWidget(bold_label(tr("TX"), this), 2, 0);
    grid->addWidget(new QLabel(tr("Ch:"), this), 2, 1);
    cmb_tx_ch = channel_box(this);
    grid->addWidget(cmb_tx_ch, 2, 2);
    txt_tx = new QLineEdit(this);
    // The transmit text spans columns 3 to 7, between the channel box and Hex.
    grid->addWidget(txt_tx, 2, 3, 1, 5);
    chk_tx_hex = new QCheckBox(tr("Hex"), this);
    grid->addWidget(chk_tx_hex, 2, 8);
    btn_tx_send = new QPushButton(tr("TRANSMIT"), this);
    grid->addWidget(btn_tx_send, 2, 9);
}

// Row 4: the receive channel, the view's modes, save and clear, RECEIVE.
void UartDialog::setup_rx_row(QGridLayout* grid)
{
    grid->addWidget(bold_label(tr("RX"), this), 4, 0);
    grid->addWidget(new QLabel(tr("Ch:"), this), 4, 1);
    cmb_rx_ch = channel_box(this);
    grid->addWidget(cmb_rx_ch, 4, 2);
    QHBoxLayout* view_row = new QHBoxLayout;
    chk_rx_hex = new QCheckBox(tr("Hex"), this);
    chk_rx_wrap = new QCheckBox(tr("Wrap"), this);
    chk_rx_scroll = new QCheckBox(tr("Scroll"), this);
    view_row->addWidget(chk_rx_hex);
    view_row->addWidget(chk_rx_wrap);
    view_row->addWidget(chk_rx_scroll);
    grid->addLayout(view_row, 4, 4, 1, 3);
    QHBoxLayout* text_row = new QHBoxLayout;
    text_row->addStretch();
    btn_rx_text_save = new QToolButton(this);
    btn_rx_text_save->setIcon(icon(":/res/save.png"));
    connect(btn_rx_text_save, &QToolButton::clicked, this, &UartDialog::btn_rx_text_save_clicked);
    text_row->addWidget(btn_rx_text_save);
    btn_rx_text_clear = new QToolButton(this);
    btn_rx_text_clear->setIcon(icon(":/res/delete.png"));
    connect(btn_rx_text_clear, &QToolButton::clicked, this, &UartDialog::btn_rx_text_clear_clicked);
    text_row->addWidget(btn_rx_text_clear);
    grid->addLayout(text_row, 4, 7, 1, 2);
    btn_rx_power = new QPushButton(tr("RECEIVE"), this);
    btn_rx_power->setCheckable(true);
    btn_rx_power->setIcon(on_off_icon(QStringLiteral(":/res/play-off.png"), QStringLiteral(":/res/play-on-lb.png")));
    // Taken before layout, so this is the send button's default height.
    btn_rx_power->setFixedHeight(btn_tx_send->height());
    grid->addWidget(btn_rx_power, 4, 9);
}

// Rows 5 and 6: the received text, then the record file and its buttons.
void UartDialog::setup_rx_view(QGridLayout* grid)
{
    txt_rx = new QTextEdit(this);
    txt_rx->setReadOnly(true);
    txt_rx->setAcceptRichText(false);
    txt_rx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_rx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Starts unwrapped, matching an unchecked Wrap box; the toggle slot switches modes later.
    txt_rx->setLineWrapMode(QTextEdit::NoWrap);
    txt_rx->setFont(settings->font);
    // Courier, plus the background and text colours from settings.
    txt_rx->setStyleSheet(QStringLiteral("font-family:Courier;%1%2")
                              .arg(color_to_css(settings->display_back, QStringLiteral("background"), false),
                                   color_to_css(settings->text_info, QStringLiteral("color"), false)));
    grid->addWidget(txt_rx, 5, 1, 1, 9);

    txt_rx_file = new QLineEdit(this);
    txt_rx_file->setReadOnly(true);
    grid->addWidget(txt_rx_file, 6, 1, 1, 8);
    QHBoxLayout* file_row = new QHBoxLayout;
    btn_rx_file_open = new QToolButton(this);
    btn_rx_file_open->setIcon(icon(":/res/folder.png"));
    connect(btn_rx_file_open, &QToolButton::clicked, this, &UartDialog::btn_rx_file_open_clicked);
    file_row->addWidget(btn_rx_file_open);
    btn_rx_file_create = new QToolButton(this);
    btn_rx_file_create->setIcon(icon(":/res/file-add.png"));
    connect(btn_rx_file_create, &QToolButton::clicked, this, &UartDialog::btn_rx_file_create_clicked);
    file_row->addWidget(btn_rx_file_create);
    // A square button at the tool buttons' height; reset keeps it disabled until a record path is
    // set.
    btn_rx_rec = new QPushButton(this);
    btn_rx_rec->setCheckable(true);
    btn_rx_rec->setIcon(icon(icon_rec_off));
    btn_rx_rec->setFixedHeight(btn_rx_text_save->height());
    btn_rx_rec->setFixedWidth(btn_rx_text_save->height());
    file_row->addWidget(btn_rx_rec);
    grid->addLayout(file_row, 6, 9);
}

void UartDialog::name_widgets()
{
    // Object names after the members.
    const QList<QPair<QWidget*, const char*>> names = {{cmb_codec, "cmb_codec"},
                                                       {cmb_bps, "cmb_bps"},
                                                       {spn_bits, "spn_bits"},
                                                       {chk_parity, "chk_parity"},
                                                       {spn_stop, "spn_stop"},
                                                       {cmb_tx_ch, "cmb_tx_ch"},
                                                       {txt_tx, "txt_tx"},
                                                       {chk_tx_hex, "chk_tx_hex"},
                                                       {btn_tx_send, "btn_tx_send"},
                                                       {cmb_rx_ch, "cmb_rx_ch"},
                                                       {chk_rx_hex, "chk_rx_hex"},
                                                       {chk_rx_wrap, "chk_rx_wrap"},
                                                       {chk_rx_scroll, "chk_rx_scroll"},
                                                       {btn_rx_power, "btn_rx_power"},
                                                       {txt_rx, "txt_rx"},
                                                       {btn_rx_text_clear, "btn_rx_text_clear"},
                                                       {btn_rx_text_save, "btn_rx_text_save"},
                                                       {txt_rx_file, "txt_rx_file"},
                                                       {btn_rx_file_open, "btn_rx_file_open"},
                                                       {btn_rx_file_create, "btn_rx_file_create"},
                                                       {btn_rx_rec, "btn_rx_rec"}};
    // Gives the 21 widgets object names equal to their member names.
    for (const auto& name : names)
        name.first->setObjectName(QString::fromLatin1(name.second));
}

void UartDialog::setup_tool_tips()
{
    set_tool_tips({
        {spn_bits, tr("Data Bits"), tr("The bits size of the UART tx/rx payload [5 - 8].")},
        {cmb_codec, tr("Text Codec"),
         tr("The text codec used to encode/decode UART tx/rx data. For usual Ascii encoding UTF-8 will do.")},
        {chk_parity, tr("Parity Bit"), tr("Check this if the UART tx/rx packet include a parity bit.")},
        {spn_stop, tr("Stop Bits"), tr("The number of stop bits [0 - 3] of the UART tx/rx packet.")},
        {cmb_bps, tr("Bits per second"), tr("The tx/rx transmission speed, a.k.a. <i>baud rate</i>.")},
        {cmb_tx_ch, tr("Tx Channel"), tr("The audio channel used for transmission.")},
        {txt_tx, tr("Tx Text"), tr("The text to encode and transmit.")},
        {chk_tx_hex, tr("Hexadecimal view"),
         tr("Set transmission data bit hexadecimal values directly (e.g.: 44 A3 FF ...) instead of text.")},
        {btn_tx_send, tr("Send data"),
         tr("Send data in the text box.<br><b>NB: To transmit data &lt;OUT&gt; must be started with Function "
            "Generator OFF on the transmission channel.</b><br>For better results select the Audio Output Rate "
            "nearest to 10 x Bps (eg: Bps = 9600 => Rate = 96000)")},
        {cmb_rx_ch, tr("Rx Channel"), tr("The audio channel used for receiving.")},
        {chk_rx_hex, tr("Hexadecimal view"),
         tr("Check this to view the data bit hexadecimal values directly (e.g.: 44 A3 FF ...) instead of encoded "
            "text.")},
        {chk_rx_wrap, tr("Auto Wrap"),
         tr("Check this to let the view start a new line as the right bound is reached.")},
        {chk_rx_scroll, tr("Auto Scroll"),
         tr("Check this to let the view automatically scroll into view the last received data.")},
        {btn_rx_text_save, tr("Save"), tr("Save received data to a file of your choice.")},
        {btn_rx_text_clear, tr("Clear"), tr("Delete the current RX buffer.")},
        {btn_rx_power, tr("Start receiving"),
         tr("Begin receiving data.<br><b>NB: To receive data &lt;IN&gt; must be started and the signal <i>high</i> "
            "values must reach at least 50% of the current peak amplitude.</b><br>For better results select the "
            "Audio Input Rate nearest to 10 x Bps (eg: Bps = 9600 => Rate = 96000)")},
        {txt_rx_file, tr("Record File"), tr("Ascii file for storing incoming data as they are received.")},
        {btn_rx_file_open, tr("Open Record File"),
         tr("Choose an existing Ascii file to store incoming data as they are received.")},
        {btn_rx_file_create, tr("Create Record File"),
         tr("Create a new Ascii file to record incoming data as they are received.")},
        {btn_rx_rec, tr("Record Rx"), tr("Write Rx data to the selected file as they are received.")},
    });
}

void UartDialog::connect_ui()
{
    // Line controls only report through changed(); the settings themselves are written in commit.
    connect(spn_bits, QOverload<int>::of(&QSpinBox::valueChanged), this, &UartDialog::value_changed);
    connect(spn_stop, QOverload<int>::of(&QSpinBox::valueChanged), this, &UartDialog::value_changed);
    // stateChanged carries an int, which matches value_changed(int).
    connect(chk_parity, &QCheckBox::stateChanged, this, &UartDialog::value_changed);
    for (QComboBox* box : {cmb_bps, cmb_tx_ch, cmb_rx_ch})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &UartDialog::value_changed);
    // View options and buttons each have their own slot, which writes its setting at once.
    connect(chk_tx_hex, &QCheckBox::toggled, this, &UartDialog::chk_tx_hex_toggled);
    connect(chk_rx_hex, &QCheckBox::toggled, this, &UartDialog::chk_rx_hex_toggled);
    connect(chk_rx_wrap, &QCheckBox::toggled, this, &UartDialog::chk_rx_wrap_toggled);
    connect(chk_rx_scroll, &QCheckBox::toggled, this, &UartDialog::chk_rx_scroll_toggled);
    connect(btn_rx_power, &QPushButton::toggled, this, &UartDialog::btn_rx_power_toggled);
    connect(btn_rx_rec, &QPushButton::toggled, this, &UartDialog::btn_rx_rec_toggled);
    connect(btn_tx_send, &QPushButton::clicked, this, &UartDialog::btn_tx_send_clicked);
}

void UartDialog::reset()
{
    limit_channels(cmb_tx_ch, settings->out_channels);
    limit_channels(cmb_rx_ch, settings->in_channels);
    // Recording needs a path, so the button stays disabled while txt_rx_file is empty.
    btn_rx_rec->setEnabled(!txt_rx_file->text().isEmpty());
    const bool recording = btn_rx_rec->isChecked();
    // The file buttons are disabled while recording, so the path cannot change under an open file.
    btn_rx_file_open->setEnabled(!recording);
    btn_rx_file_create->setEnabled(!recording);
    // Sending is disabled while the output mode is OUT_MODE_OFF.
    btn_tx_send->setEnabled(settings->out_mode != OUT_MODE_OFF);
}

void UartDialog::commit()
{
    settings->uart_bits = spn_bits->value();
    settings->uart_parity = chk_parity->isChecked() ? 1 : 0;
    settings->uart_stop = spn_stop->value();
    // current_data keeps the stored value when no item is current.
    settings->uart_bps = current_data(cmb_bps, settings->uart_bps);
    settings->uart_tx_ch = current_data(cmb_tx_ch, settings->uart_tx_ch);
    settings->uart_rx_ch = current_data(cmb_rx_ch, settings->uart_rx_ch);
    // A changed receive channel takes effect at once.
    if (settings->uart_rx_active != 0)
        settings->uart_rx_active = settings->uart_rx_ch;
}

void UartDialog::hideEvent(QHideEvent* event)
{
    // Escape, the window's close button and the main window all hide it
    // here. The window system hiding it with a minimised main window is no
    // hide of the user's: it comes back with that window.
    if (!event->spontaneous())
        emit visible_changed(false);
    QDialog::hideEvent(event);
}

void UartDialog::value_changed(int)
{
    // The new value is ignored; only the fact of a change is passed on.
    emit changed();
}

void UartDialog::set_codec(const QString& name, bool known)
{
    // With known false the lookup is skipped, so the fallback applies even for a name QTextCodec
    // could resolve. An empty name also falls back, and the log shows the name that was asked for.
    codec = known && !name.isEmpty() ? QTextCodec::codecForName(name.toLatin1()) : nullptr;
    if (!codec) {
        codec = QTextCodec::codecForName("UTF-8");
        log_write(log, ERR_CRITICAL, QStringLiteral("Cannot find codec '%1', setting default: 'UTF-8'").arg(name));
    }
}

void UartDialog::cmb_codec_currentIndexChanged(int index)
{
    // Stores the name, switches the codec and redraws, so rx_data is decoded again with the new
    // codec.
    const QString name = cmb_codec->itemText(index);
    settings->uart_view_codec = name;
    set_codec(name, true);
    redraw_rx();
}

void UartDialog::redraw_rx()
{
    // A fresh decoder drops any half character left from earlier decoding, so rx_data is decoded
    // from its first byte.
    rx_decoder.reset(codec->makeDecoder());
    rx_pending.clear();  // rx_data holds it
    rx_pending_timer->stop();
    // The whole text is folded again from the start of the view.
    rx_view_column = 0;
    if (settings->uart_view_rx_hex) {
        QString text = hex_pairs(rx_data);
        // The trailing space lets the next received pair follow on, e.g. 0x41 0x0A gives "41 0a ",
        // and keeps the text a multiple of 3 so pair starts fall on i % 3 == 0.
        if (!rx_data.isEmpty())
            text += QLatin1Char(' ');
        txt_rx->setPlainText(fold_lines(text, 3, rx_view_column));
    } else {
        // The decoder keeps a character cut at the end for the next byte.
        const QString text = rx_decoder->toUnicode(rx_data.constData(), rx_data.size());
        txt_rx->setPlainText(fold_lines(text, 1, rx_view_column));
    }
}

void UartDialog::chk_tx_hex_toggled(bool checked)
{
    settings->uart_view_tx_hex = checked ? 1 : 0;
    // The content is converted so it still stands for the same bytes: with UTF-8, "AB" becomes "41
    // 42", and unchecking turns it back into "AB".
    if (checked)
        txt_tx->setText(hex_pairs(codec->fromUnicode(txt_tx->text())));
    else
        txt_tx->setText(codec->toUnicode(from_hex_pairs(txt_tx->text())));
}

void UartDialog::chk_rx_hex_toggled(bool checked)
{
    settings->uart_view_rx_hex = checked ? 1 : 0;
    redraw_rx();
}

void UartDialog::chk_rx_wrap_toggled(bool checked)
{
    settings->uart_view_rx_wrap = checked ? 1 : 0;
    if (checked) {
        txt_rx->setLineWrapMode(QTextEdit::WidgetWidth);
        // Breaks anywhere when no word boundary fits, so long unbroken lines also wrap at the
        // widget width; folding at rx_view_line_max still applies.
        txt_rx->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    } else {
        txt_rx->setLineWrapMode(QTextEdit::NoWrap);
    }
}

void UartDialog::chk_rx_scroll_toggled(bool checked)
{
    settings->uart_view_rx_scroll = checked ? 1 : 0;
    // Jumps to the end at once; later arrivals are scrolled to by show_rx_pending.
    if (checked)
        txt_rx->moveCursor(QTextCursor::End);
}

void UartDialog::btn_rx_power_toggled(bool checked)
{
    // The record icon changes only while a record file is open; settings are not touched here.
    if (rx_file)
        btn_rx_rec->setIcon(icon(checked ? icon_rec_on : icon_rec_ready));
    reset();
}

void UartDialog::btn_rx_rec_toggled(bool checked)
{
    if (checked) {
        // Held in a unique_ptr, so a file that fails to open is freed on every path.
        std::unique_ptr<QFile> file(new QFile(txt_rx_file->text()));
        // Unbuffered: every byte reaches the file as it arrives.
        if (file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            // Any earlier record file is closed and replaced.
            delete rx_file;
            rx_file = file.release();
            // A new recording may log one write failure again.
            rx_file_failed = false;
            // The icon shows whether reception is active when recording starts.
            btn_rx_rec->setIcon(icon(settings->uart_rx_active != 0 ? icon_rec_on : icon_rec_ready));
        } else {
            log_write(log, ERR_CRITICAL,
                      QStringLiteral("Could not open UART-REC file '%1' [error(%2): %3].")
                          .arg(txt_rx_file->text())
                          .arg(int(file->error()))
                          .arg(file->errorString()));
            file.reset();
            btn_rx_rec->setChecked(false);  // runs the branch below
        }
    } else {
        delete rx_file;
        rx_file = nullptr;
        btn_rx_rec->setIcon(icon(icon_rec_off));
    }
    reset();
}

void UartDialog::btn_tx_send_clicked()
{
    // Hex mode reads the pairs typed; otherwise the text is encoded with the current codec. The
    // box is cleared even when there is no uart_tx.
    const QByteArray bytes =
        settings->uart_view_tx_hex == 1 ? from_hex_pairs(txt_tx->text()) : codec->fromUnicode(txt_tx->text());
    if (uart_tx)
        uart_tx->send(bytes);
    txt_tx->clear();
}

void UartDialog::rx_received(const char* c)
{
    // A null pointer is ignored and nothing is stored.
    if (!c)
        return;
    // Exactly one byte, which may be 0x00.
    rx_data.append(*c);
    if (settings->uart_view_rx_hex)
        rx_pending += hex_pairs(QByteArray(c, 1)) + QLatin1Char(' ');
    else
        rx_pending += rx_decoder->toUnicode(c, 1);
    // The timer is started only once per batch; later bytes just add to rx_pending.
    if (!rx_pending_timer->isActive())
        rx_pending_timer->start();

    // Every received byte is written while a record file is open.
    if (rx_file && rx_file->write(c, 1) != 1 && !rx_file_failed) {
        rx_file_failed = true;  // once per recording, not once per byte
        log_write(log, ERR_CRITICAL,
                  QStringLiteral("Could not write UART-REC file '%1' [error(%2): %3].")
                      .arg(rx_file->fileName())
                      .arg(int(rx_file->error()))
                      .arg(rx_file->errorString()));
    }
}

void UartDialog::show_rx_pending()
{
    if (rx_pending.isEmpty())
        return;
    // Folding goes on from the view's current column, with unit 3 keeping hex pairs whole.
    const QString text = fold_lines(rx_pending, settings->uart_view_rx_hex ? 3 : 1, rx_view_column);
    rx_pending.clear();

    // The cursor and scroll positions are saved because inserting at the end moves them; without
    // auto-scroll they are put back, so the user's view and selection stay put.
    const QTextCursor cursor = txt_rx->textCursor();
    QScrollBar* h_bar = txt_rx->horizontalScrollBar();
    QScrollBar* v_bar = txt_rx->verticalScrollBar();
    const int h_pos = h_bar->value();
    const int v_pos = v_bar->value();

    // Received bytes are outside input: they only ever go in as plain text.
    txt_rx->moveCursor(QTextCursor::End);
    txt_rx->insertPlainText(text);

    // With auto-scroll on, the view follows the newest text instead.
    if (settings->uart_view_rx_scroll) {
        txt_rx->moveCursor(QTextCursor::End);
    } else {
        txt_rx->setTextCursor(cursor);
        h_bar->setValue(h_pos);
        v_bar->setValue(v_pos);
    }
}

void UartDialog::btn_rx_text_clear_clicked()
{
    // With rx_data empty, the redraw leaves an empty view, column 0, a fresh decoder and no
    // pending text.
    rx_data.clear();
    redraw_rx();
}

QString UartDialog::file_dialog_dir() const
{
    const QString name = txt_rx_file->text();
    // With no record path the dialog starts in app_data(QString()); otherwise at the absolute path
    // of the current record file.
    return name.isEmpty() ? app_data(QString()) : QFileInfo(name).absoluteFilePath();
}

void UartDialog::btn_rx_file_open_clicked()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("Save received UART data to exisiting file"),
                                                      file_dialog_dir(), tr("text files (*.txt);; all files (*.*)"));
    // A cancelled dialog returns an empty name and keeps the old path; reset then enables
    // recording once a path exists.
    if (!name.isEmpty()) {
        settings->uart_view_rx_file = name;
        txt_rx_file->setText(name);
    }
    reset();
}

void UartDialog::btn_rx_file_create_clicked()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Create file to aave received UART data"),
                                                      file_dialog_dir(), tr("text files (*.txt);; all files (*.*)"));
    // As for opening, only a chosen name replaces the stored path.
    if (!name.isEmpty()) {
        settings->uart_view_rx_file = name;
        txt_rx_file->setText(name);
    }
    reset();
}

void UartDialog::btn_rx_text_save_clicked()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Save received uart data"), file_dialog_dir(),
                                                      tr("text files (*.txt);; all files (*.*)"));
    // Cancelled: nothing is written.
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        log_write(log, ERR_CRITICAL,
                  QStringLiteral("Could not save UART data to file '%1' [error(%2): %3].")
                      .arg(name)
                      .arg(int(file.error()))
                      .arg(file.errorString()));
        return;
    }
    // Flushed before "saved" is said, so a full disk shows here.
    if (file.write(rx_data) == rx_data.size() && file.flush()) {
        log_write(log, ERR_INFO, QStringLiteral("UART data saved to '%1'").arg(name));
    } else {
        log_write(log, ERR_CRITICAL,
                  QStringLiteral("UART data partially saved to file '%1' [error(%2): %3].")
                      .arg(name)
                      .arg(int(file.error()))
                      .arg(file.errorString()));
    }
    file.close();
}
