/*
 * Builds the log view and turns each message into one HTML line: a level letter, a time stamp and
 * the text with its angle brackets escaped. Until set_settings() supplies the colours, write()
 * keeps its lines in memorized with a placeholder colour per level; memorize() always does.
 * write_memorized() swaps the placeholders for the configured colours, restyles the view through
 * reset() and appends the lines. insert_line() puts each line into a text block of its own so the
 * view lays out only new lines. LogBox adds clearing by a corner button, Ctrl+D and its context
 * menu.
 */
#include "core/logpanel.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/resources.h"
#include "core/settings.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Marker strings that stand in for a level's colour in stored lines; write_memorized() replaces
// them as plain text.
const char* const PLACEHOLDER_INFO = "#display_color_info";
const char* const PLACEHOLDER_NOTICE = "#display_color_notice";
const char* const PLACEHOLDER_WARNING = "#display_color_warning";
const char* const PLACEHOLDER_CRITICAL = "#display_color_critical";

// Only levels 1 to 4 produce lines; ERR_NONE and other values are dropped, which also keeps the
// letters index in bounds.
bool known_level(ErrLevel level)
{
    return level >= ERR_INFO && level <= ERR_CRITICAL;
}

QString placeholder(ErrLevel level)
{
    switch (level) {
    case ERR_INFO:
        return QString::fromLatin1(PLACEHOLDER_INFO);
    case ERR_NOTICE:
        return QString::fromLatin1(PLACEHOLDER_NOTICE);
    case ERR_WARNING:
        return QString::fromLatin1(PLACEHOLDER_WARNING);
    case ERR_CRITICAL:
        return QString::fromLatin1(PLACEHOLDER_CRITICAL);
    default:
        return QString();
    }
}

// Colours are read from the settings at call time, so lines already shown keep the colour they
// were written with.
QString level_color(const Settings* settings, ErrLevel level)
{
    switch (level) {
    case ERR_INFO:
        return color_to_html(settings->text_info);
    case ERR_NOTICE:
        return color_to_html(settings->text_notice);
    case ERR_WARNING:
        return color_to_html(settings->text_warning);
    case ERR_CRITICAL:
        return color_to_html(settings->text_critical);
    default:
        return QString();
    }
}

// Only the angle brackets: an entity in the text is meant to show its character.
QString escaped(QString text)
{
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

}  // namespace

LogPanel::LogPanel(QWidget* parent) : QWidget(parent), settings(nullptr), txt_log(nullptr)
{
    init_resources();
    setup_ui();
}

void LogPanel::setup_ui()
{
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    txt_log = new LogBox(this);
    txt_log->setReadOnly(true);
    txt_log->setWordWrapMode(QTextOption::NoWrap);
    // A fixed look until reset() applies the configured colours.
    txt_log->setStyleSheet(QStringLiteral("background: black;color:white;font-family:Courier"));
    connect(txt_log, &LogBox::clear_triggered, this, &LogPanel::txt_log_clear_triggered);
    layout->addWidget(txt_log);
}

void LogPanel::set_settings(Settings* settings)
{
    this->settings = settings;
}

QString LogPanel::make_line(ErrLevel level, const QString& color, QString text)
{
    // Indexed by the level value: 1 gives I, 4 gives C.
    static const char* const letters[] = {"", "I", "N", "W", "C"};
    if (!known_level(level))
        return QString();
    // Example: a warning at 14:03:07 reads a bold W, then [14:03:07] and the text, all in the
    // warning colour; insert_line() splits off the trailing break.
    return QStringLiteral("<font color='") + color + QStringLiteral("'><b>") + QLatin1String(letters[level])
           + QStringLiteral("</b> [") + QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"))
           + QStringLiteral("] ") + text + QStringLiteral("</font><br>");
}

void LogPanel::write(ErrLevel level, QString text, bool alert)
{
    if (!known_level(level))
        return;
    // The alert below receives this same escaped text.
    text = escaped(text);
    if (settings) {
        insert_line(make_line(level, level_color(settings, level), text));
        scroll_to_end();
    } else {
        // Colours are not known yet: keep the line until they are.
        memorized.append(make_line(level, placeholder(level), text));
    }
    if (alert)
        this->alert(level, text);
}

void LogPanel::memorize(ErrLevel level, QString text)
{
    if (!known_level(level))
        return;
    // Unlike write(), this stores the line even when colours are known; it shows only at the next
    // write_memorized().
    memorized.append(make_line(level, placeholder(level), escaped(text)));
}

void LogPanel::write_memorized()
{
    // Without settings the placeholders cannot be resolved, so the lines stay stored.
    if (!settings)
        return;
    reset();
    const QString info = color_to_html(settings->text_info);
    const QString notice = color_to_html(settings->text_notice);
    const QString warning = color_to_html(settings->text_warning);
    const QString critical = color_to_html(settings->text_critical);
    // Each line is copied, so the replacements leave memorized untouched until it is cleared after
    // all lines are inserted.
    for (QString line : qAsConst(memorized)) {
        line.replace(QLatin1String(PLACEHOLDER_INFO), info);
        line.replace(QLatin1String(PLACEHOLDER_NOTICE), notice);
        line.replace(QLatin1String(PLACEHOLDER_WARNING), warning);
        line.replace(QLatin1String(PLACEHOLDER_CRITICAL), critical);
        insert_line(line);
    }
    scroll_to_end();
    memorized.clear();
}

// Info and notice share the information box; each call blocks until the user closes the box.
void LogPanel::alert(ErrLevel level, const QString& text)
{
    switch (level) {
    case ERR_INFO:
    case ERR_NOTICE:
        QMessageBox::information(this, tr("Information"), text, QMessageBox::Ok, QMessageBox::NoButton);
        break;
    case ERR_WARNING:
        QMessageBox::warning(this, tr("Warning"), text, QMessageBox::Ok, QMessageBox::NoButton);
        break;
    case ERR_CRITICAL:
        QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok, QMessageBox::NoButton);
        break;
    default:
        break;
    }
}

void LogPanel::reset()
{
    if (!settings)
        return;
    // Background from display_back and text from the info colour, both written as CSS properties.
    const QString sheet = color_to_css(settings->display_back, QStringLiteral("background"), false)
                          + color_to_css(settings->text_info, QStringLiteral("color"), false)
                          + QStringLiteral("font-family:Courier");
    // Every reset of the main window comes here; restyling the view costs a
    // new layout of all its lines.
    if (txt_log->styleSheet() != sheet)
        txt_log->setStyleSheet(sheet);
}

void LogPanel::txt_log_clear_triggered()
{
    txt_log->clear();
}

void LogPanel::insert_line(const QString& html)
{
    // Lines always go to the end, wherever the user left the cursor.
    txt_log->moveCursor(QTextCursor::End);
    // Each line goes into a block of its own, and its closing break becomes
    // the start of the next block, which looks the same: the view then lays
    // out only the new line instead of the whole log grown into one block.
    static const QString br = QStringLiteral("<br>");
    if (html.endsWith(br)) {
        // The HTML without its break, inserted into the current last block.
        txt_log->insertHtml(html.left(html.size() - br.size()));
        QTextCursor cursor = txt_log->textCursor();
        // Lines broken inside one block follow each other at their height
        // plus the font's leading; blocks at their height alone. The line's
        // block takes the step the break gave it, the new last block (the
        // empty line after the break) keeps its own height.
        const QTextLayout* layout = cursor.block().layout();
        // Only a block laid out as one line is adjusted. Example: height 14 and leading 2 give a
        // proportional line height of 100 * 16 / 14, about 114 per cent.
        if (layout && layout->lineCount() == 1) {
            const QTextLine line = layout->lineAt(0);
            if (line.leading() != 0) {
                QTextBlockFormat format = cursor.blockFormat();
                format.setLineHeight(100 * (line.height() + line.leading()) / line.height(),
                                     QTextBlockFormat::ProportionalHeight);
                cursor.setBlockFormat(format);
            }
        }
        // The new empty block gets default formats, so the next line inherits neither this line's
        // height nor its colour.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        txt_log->setTextCursor(cursor);
    } else {
        // HTML without a trailing break is inserted as it is and stays in the current block.
        txt_log->insertHtml(html);
    }
}

void LogPanel::scroll_to_end()
{
    // Shows the newest line and the left edge of the unwrapped lines.
    txt_log->verticalScrollBar()->setValue(txt_log->verticalScrollBar()->maximum());
    txt_log->horizontalScrollBar()->setValue(0);
}

void log_write(LogPanel* log, ErrLevel level, const QString& text)
{
    if (log)
        log->write(level, text, false);
}

LogBox::LogBox(QWidget* parent) : QTextEdit(parent)
{
    init_resources();
    // Both bars stay on so the corner button always has its place.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QToolButton* button = new QToolButton(this);
    button->setText(QStringLiteral("x"));
    button->setIcon(QIcon(QStringLiteral(":/res/delete-inv.png")));
    set_tool_tip(button, tr("Clear"), tr("Delete current messages."));
    connect(button, &QToolButton::clicked, this, &LogBox::btn_clear_clicked);
    setCornerWidget(button);
}

void LogBox::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+D clears the view and the key still goes on to QTextEdit's own handling.
    if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier))
        clear();
    QTextEdit::keyPressEvent(event);
}

void LogBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // The action goes with the menu, so the box does not collect one per click.
    QPointer<ClearLogAction> action = new ClearLogAction(this);
    menu->addAction(action);
    menu->exec(event->globalPos());
    delete menu;
    // The action's parent is the box, not the menu, so deleting the menu leaves it alive; it is
    // deleted here, and a null QPointer makes this a no-op.
    delete action.data();
}

void LogBox::btn_clear_clicked()
{
    // Clearing is left to LogPanel, which connects this signal.
    emit clear_triggered();
}

ClearLogAction::ClearLogAction(LogBox* box) : QAction(box), box(box)
{
    setText(tr("Clear text"));
    // Ctrl+D matches the key that LogBox::keyPressEvent() handles.
    setShortcut(QKeySequence(Qt::CTRL + Qt::Key_D));
    connect(this, &QAction::triggered, this, &ClearLogAction::on_triggered);
}

void ClearLogAction::on_triggered()
{
    if (box)
        box->clear();
}
