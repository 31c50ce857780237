#ifndef KARVELITH_UART_UARTDIALOG_H
#define KARVELITH_UART_UARTDIALOG_H

#include "core/enums.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>

class LogPanel;
class QCheckBox;
class QComboBox;
class QFile;
class QGridLayout;
class QHideEvent;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextCodec;
class QTextDecoder;
class QTextEdit;
class QTimer;
class QToolButton;
class Settings;
class UartRx;
class UartTx;

// The UART tester's window: line settings (data bits, parity, stop bits,
// speed), text codec, a line of text or hexadecimal pairs to transmit on one
// output channel, and the bytes received on one input channel shown as text
// or hexadecimal pairs, saved whole or recorded to a file as they arrive.
// The line settings reach Settings through commit(); the view settings are
// written by the slots themselves. RECEIVE only tells the main window, which
// starts and stops the receiver.
class UartDialog : public QDialog
{
    Q_OBJECT

public:
    // uart_rx is only connected to; uart_tx gets the bytes to send.
    UartDialog(Settings* settings, LogPanel* log, UartRx* uart_rx, UartTx* uart_tx, QWidget* parent);
    ~UartDialog() override;

    // Brings the channel boxes and the buttons in line with the formats and
    // the run state.
    void reset();
    // Copies the line settings into Settings.
    void commit();

    QPushButton* btn_rx_power;  // "RECEIVE", checkable
    QPushButton* btn_rx_rec;    // record, checkable

signals:
    // A line setting or a channel changed.
    void changed();
    // false whenever the dialog is hidden: by Escape, by the window's close
    // button or by the program.
    void visible_changed(bool visible);

protected:
    void hideEvent(QHideEvent* event) override;

private slots:
    void value_changed(int value);
    void cmb_codec_currentIndexChanged(int index);
    void chk_tx_hex_toggled(bool checked);
    void chk_rx_hex_toggled(bool checked);
    void chk_rx_wrap_toggled(bool checked);
    void chk_rx_scroll_toggled(bool checked);
    void btn_rx_power_toggled(bool checked);
    void btn_rx_rec_toggled(bool checked);
    void btn_tx_send_clicked();
    void btn_rx_text_save_clicked();
    void btn_rx_text_clear_clicked();
    void btn_rx_file_open_clicked();
    void btn_rx_file_create_clicked();
    void rx_received(const char* c);

private:
    void setup_ui();
    void setup_line_row(QGridLayout* grid);
    void setup_tx_row(QGridLayout* grid);
    void setup_rx_row(QGridLayout* grid);
    void setup_rx_view(QGridLayout* grid);
    void name_widgets();
    void setup_tool_tips();
    // The stored line settings and record file name, before connect_ui.
    void load_line_settings();
    // The stored codec and view modes, through their slots.
    void load_view_settings();
    void connect_ui();
    // Takes the codec of that name (known: the toolkit lists it), or UTF-8
    // with a message when there is none of that name.
    void set_codec(const QString& name, bool known);
    // The whole receive view anew from rx_data, in the current mode.
    void redraw_rx();
    // Puts the text received since the last call into the view at once.
    void show_rx_pending();
    // Start folder of the file dialogs.
    QString file_dialog_dir() const;

    Settings* settings;  // not owned
    LogPanel* log;       // not owned
    UartTx* uart_tx;     // not owned
    QTextCodec* codec;   // owned by the toolkit; never null
    QFile* rx_file;      // open record file, owned; null while not recording
    QByteArray rx_data;  // every byte received since the last clear
    // Decodes received bytes one at a time, keeping a character of several
    // bytes across calls; made anew with every redraw.
    std::unique_ptr<QTextDecoder> rx_decoder;
    bool rx_file_failed;  // a write to the record file failed (reported once)
    int rx_view_column;   // characters in the receive view's last line
    // Received text not yet in the view. An update of the view costs about
    // as much for one byte as for many, so the bytes of a capture block go in
    // together once the block is handled.
    QString rx_pending;
    QTimer* rx_pending_timer;  // single shot, 0 ms: runs show_rx_pending

    QComboBox* cmb_codec;
    QComboBox* cmb_bps;
    QSpinBox* spn_bits;
    QCheckBox* chk_parity;
    QSpinBox* spn_stop;
    QComboBox* cmb_tx_ch;
    QLineEdit* txt_tx;
    QCheckBox* chk_tx_hex;
    QPushButton* btn_tx_send;
    QComboBox* cmb_rx_ch;
    QCheckBox* chk_rx_hex;
    QCheckBox* chk_rx_wrap;
    QCheckBox* chk_rx_scroll;
    QTextEdit* txt_rx;
    QToolButton* btn_rx_text_clear;
    QToolButton* btn_rx_text_save;
    QLineEdit* txt_rx_file;
    QToolButton* btn_rx_file_open;
    QToolButton* btn_rx_file_create;
};

#endif
