#ifndef KARVELITH_CORE_LOGPANEL_H
#define KARVELITH_CORE_LOGPANEL_H

#include "core/enums.h"

#include <QAction>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

class Settings;
class LogBox;

// The message log: one coloured, time-stamped HTML line per message.
class LogPanel : public QWidget
{
    Q_OBJECT

public:
    explicit LogPanel(QWidget* parent);

    void set_settings(Settings* settings);
    void write(ErrLevel level, QString text, bool alert);
    // Holds a line back until the message colours are known.
    void memorize(ErrLevel level, QString text);
    void write_memorized();
    void alert(ErrLevel level, const QString& text);
    void reset();

    Settings* settings;
    QStringList memorized;
    LogBox* txt_log;

private slots:
    void txt_log_clear_triggered();

private:
    void setup_ui();
    // The finished HTML line; colour is "#rrggbb" or a placeholder.
    static QString make_line(ErrLevel level, const QString& color, QString text);
    void insert_line(const QString& html);
    void scroll_to_end();
};

// The log's text view, with a clear button in the scroll-bar corner.
class LogBox : public QTextEdit
{
    Q_OBJECT

public:
    explicit LogBox(QWidget* parent);

signals:
    void clear_triggered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void btn_clear_clicked();
};

// One line through a log that may be absent: engines and dialogs built
// without a log (tests, benchmarks) stay silent.
void log_write(LogPanel* log, ErrLevel level, const QString& text);

class ClearLogAction : public QAction
{
    Q_OBJECT

public:
    explicit ClearLogAction(LogBox* box);

    LogBox* box;

private slots:
    void on_triggered();
};

#endif
