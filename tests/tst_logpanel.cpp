/*
 * Qt Test cases for LogPanel. A written line appears in txt_log as a bold level letter, the time
 * in brackets and the text, all in the level's colour. Writes and memorize calls made before the
 * panel has settings wait in memorized until write_memorized. reset restyles the view from
 * Settings. The view can be cleared by key, by its corner button or by its context menu, and alert
 * shows message boxes. init gives each case a fresh shown panel with its own Settings; the helpers
 * read the view back as plain lines, strip the time and read character formats.
 */
#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/paneltest.h"
#include "tests/soundtestmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

namespace {

// Splits the view's plain text into lines. Line separators from <br> are first turned into
// newlines, so both kinds of break split, and empty pieces are dropped, so a trailing break adds
// no line.
QStringList view_lines(const LogPanel& log)
{
    QString text = log.txt_log->toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The line without its time, e.g. "W a<b>c"; empty when the time is missing.
QString without_time(const QString& line)
{
    // A level letter (I, N, W or C), a space, the time as [hh:mm:ss], a space and the rest; "W
    // [12:34:56] a<b>c" gives "W a<b>c".
    static const QRegularExpression re(QStringLiteral("^([INWC]) \\[\\d\\d:\\d\\d:\\d\\d\\] (.*)$"));
    const QRegularExpressionMatch m = re.match(line);
    return m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : QString();
}

// Colour and weight of the character at a position of the plain text.
QTextCharFormat format_at(const LogPanel& log, int position)
{
    QTextCursor cursor(log.txt_log->document());
    // A cursor's charFormat is that of the character before it, so moving one past the position
    // reads the character at it.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Index of the first match in the document's plain text, or -1 when the text is absent.
int position_of(const LogPanel& log, const QString& needle)
{
    return log.txt_log->document()->toPlainText().indexOf(needle);
}

}  // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the rows that the slot of
// the same name runs once per row, reading them with QFETCH.
class TestLogPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void line_form_data();
    void line_form();
    void unknown_levels_leave_the_view_alone_data();
    void unknown_levels_leave_the_view_alone();
    void new_line_scrolls_to_end_and_left();
    void lines_look_as_one_html_insert_each();
    void held_back_lines_take_loaded_colours();
    void write_memorized_with_nothing_held();
    void write_before_settings_is_held_back();
    void log_write_goes_through_a_log_or_none();
    void reset_styles_view();
    void reset_restyles_only_on_change();
    void clearing_data();
    void clearing();
    void context_menu_clears_and_does_not_pile_up();
    void alert_boxes_data();
    void alert_boxes();
    void write_with_alert_shows_escaped_text();

private:
    // Built anew by init for every case, so no lines or memorized entries carry over between
    // cases.
    LogPanel* log = nullptr;
    // Created with the panel as its parent and handed to it. lines_look_as_one_html_insert_each
    // also gives it to its reference panel, so both draw with the same colours.
    Settings* settings = nullptr;
};

void TestLogPanel::init()
{
    log = new LogPanel(nullptr);
    settings = new Settings(log);
    // Settings must be set before any write; without them a write is only held back, as
    // write_before_settings_is_held_back shows.
    log->set_settings(settings);
    log->resize(300, 120);
    // Shown so the view has a size and scroll bar ranges, which the scrolling and image cases
    // depend on.
    log->show();
}

void TestLogPanel::cleanup()
{
    delete log;
    delete settings;
}

// The colours are those a fresh Settings gives each level. The rows show that < and > are escaped,
// so they appear literally, while entities already in the text are decoded: "&lt;" is shown as
// "<".
void TestLogPanel::line_form_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("color");

    QTest::newRow("info") << int(ERR_INFO) << "Loaded."
                          << "I Loaded." << QColor(211, 211, 211);
    QTest::newRow("notice") << int(ERR_NOTICE) << "Start IN."
                            << "N Start IN." << QColor(0, 187, 0);
    QTest::newRow("angle brackets escaped") << int(ERR_WARNING) << "a<b>c"
                                            << "W a<b>c" << QColor(255, 255, 0);
    QTest::newRow("entity passes") << int(ERR_CRITICAL) << "x &lt;Push T&gt; &amp; 'q'"
                                   << "C x <Push T> & 'q'" << QColor(255, 0, 0);
    QTest::newRow("tag-like text") << int(ERR_NOTICE) << "<b>not bold</b>"
                                   << "N <b>not bold</b>" << QColor(0, 187, 0);
}

void TestLogPanel::line_form()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QColor, color);

    log->write(ErrLevel(level), text, false);
    const QStringList lines = view_lines(*log);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(without_time(lines[0]), shown);

    // Position 0 is the level letter, which is bold and in the level's colour.
    const QTextCharFormat letter = format_at(*log, 0);
    QCOMPARE(letter.foreground().color(), color);
    QVERIFY(letter.fontWeight() > QFont::Normal);
    // Drops the letter and its space, so the search finds the text after the time, which has
    // normal weight.
    const QString body = shown.mid(2);
    const QTextCharFormat body_format = format_at(*log, position_of(*log, body));
    QCOMPARE(body_format.foreground().color(), color);
    QCOMPARE(body_format.fontWeight(), int(QFont::Normal));
    // Only rows with a literal '<' must show it escaped in the HTML.
    if (text.contains(QLatin1Char('<')))
        QVERIFY(log->txt_log->toHtml().contains(QStringLiteral("&lt;")));
}

// Levels other than the four named ones: ERR_NONE, one above critical, and a negative value.
void TestLogPanel::unknown_levels_leave_the_view_alone_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("none") << int(ERR_NONE);
    QTest::newRow("above critical") << 5;
    QTest::newRow("negative") << -1;
}

void TestLogPanel::unknown_levels_leave_the_view_alone()
{
    QFETCH(int, level);
    // Forty 200-character lines give both scroll bars a range, so the values 3 and 5 hold and any
    // scroll caused by the dropped calls would show.
    for (int i = 0; i < 40; ++i)
        log->write(ERR_INFO, QString(200, QLatin1Char('x')), false);
    log->txt_log->verticalScrollBar()->setValue(3);
    log->txt_log->horizontalScrollBar()->setValue(5);
    const QString before = log->txt_log->toHtml();

    // A box would be up, and answered, before the call returns.
    karvelith_test::ModalDriver boxes;
    // write with an alert, memorize and alert each get the same unknown level; each must leave the
    // view, the scroll bars, memorized and the box list alone.
    log->write(ErrLevel(level), QStringLiteral("dropped"), true);
    log->memorize(ErrLevel(level), QStringLiteral("dropped"));
    log->alert(ErrLevel(level), QStringLiteral("dropped"));

    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(log->txt_log->toHtml(), before);
    QCOMPARE(log->txt_log->verticalScrollBar()->value(), 3);
    QCOMPARE(log->txt_log->horizontalScrollBar()->value(), 5);
    QVERIFY(log->memorized.isEmpty());

    // An empty text still gives a line, with the blank after the time.
    log->txt_log->clear();
    log->write(ERR_NOTICE, QString(), false);
    QCOMPARE(view_lines(*log).size(), 1);
    // The space after the time is optional in the pattern, so the check does not depend on whether
    // a trailing blank survives toPlainText.
    QVERIFY(QRegularExpression("^N \\[\\d\\d:\\d\\d:\\d\\d\\] ?$").match(view_lines(*log)[0]).hasMatch());
}

void TestLogPanel::new_line_scrolls_to_end_and_left()
{
    // Sixty lines of over 300 characters make both ranges nonzero, which the next checks confirm.
    for (int i = 0; i < 60; ++i)
        log->write(ERR_INFO, QStringLiteral("line %1 ").arg(i) + QString(300, QLatin1Char('w')), false);
    QScrollBar* v = log->txt_log->verticalScrollBar();
    QScrollBar* h = log->txt_log->horizontalScrollBar();
    QVERIFY(v->maximum() > 0);
    QVERIFY(h->maximum() > 0);
    // Top and far right, the opposite of where a new line must leave the view.
    v->setValue(0);
    h->setValue(h->maximum());
    // A cursor placed by the user elsewhere does not decide where new lines go.
    QTextCursor cursor = log->txt_log->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    log->txt_log->setTextCursor(cursor);

    // The write must scroll to the bottom and the left edge and drop the selection set above.
    log->write(ERR_WARNING, QStringLiteral("newest"), false);
    QCOMPARE(v->value(), v->maximum());
    QCOMPARE(h->value(), 0);
    QCOMPARE(without_time(view_lines(*log).last()), QStringLiteral("W newest"));
    QVERIFY(!log->txt_log->textCursor().hasSelection());
}

// Each line is laid out on its own, yet the view shows the same picture
// and text as when every line is inserted as HTML, break included, at the
// end of one growing text.
void TestLogPanel::lines_look_as_one_html_insert_each()
{
    // The five rows cycle through all four levels, including a critical line with empty text and
    // text with < > & and quotes.
    const struct {
        ErrLevel level;
        QString text;
        QString color;
    } rows[] = {{ERR_INFO, "Loaded last settings [file-name: a.cfg].", "#d3d3d3"},
                {ERR_NOTICE, "Start IN.", "#00bb00"},
                {ERR_WARNING, "a<b>c & 'q'", "#ffff00"},
                {ERR_CRITICAL, QString(), "#ff0000"},
                {ERR_NOTICE, "Sampling <Shift>: 1.5 ms (66 samples).", "#00bb00"}};
    log->resize(500, 200);
    log->reset();
    const int count = 40;  // more than the view shows: it scrolls
    for (int i = 0; i < count; ++i)
        log->write(rows[i % 5].level, rows[i % 5].text, false);

    // The reference panel shares the settings and is reset and sized the same, so only the way
    // lines are inserted differs.
    LogPanel reference(nullptr);
    reference.set_settings(settings);
    reference.reset();
    reference.resize(500, 200);
    reference.show();
    const QStringList shown = view_lines(*log);
    QCOMPARE(shown.size(), count);
    for (int i = 0; i < count; ++i) {
        const auto& r = rows[i % 5];
        // Characters 3 to 10 of a shown line are hh:mm:ss after "X [", so the reference uses each
        // line's real time.
        const QString time = shown[i].mid(3, 8);
        QString text = r.text;
        // Only < and > are escaped, the same way the panel treats text, so & and quotes reach the
        // HTML as they are.
        text.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('>'), QLatin1String("&gt;"));
        reference.txt_log->moveCursor(QTextCursor::End);
        // "INWC"[r.level - 1] picks the letter with ERR_INFO as 1; each insert goes at the end and
        // closes with <br>.
        reference.txt_log->insertHtml("<font color='" + r.color + "'><b>" + "INWC"[r.level - 1] + "</b> [" + time + "] "
                                      + text + "</font><br>");
    }
    QString want = reference.txt_log->toPlainText();
    QString got = log->txt_log->toPlainText();
    // The reference breaks lines with <br>, giving line separators, while the panel's lines are
    // separate paragraphs; both become newlines so only the text is compared.
    want.replace(QChar::LineSeparator, QLatin1Char('\n'));
    got.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QCOMPARE(got, want);
    // The reference must be on screen before it can be grabbed; scrolling it to the bottom matches
    // where the panel stands after its last write.
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    reference.txt_log->verticalScrollBar()->setValue(reference.txt_log->verticalScrollBar()->maximum());
    QCOMPARE(log->txt_log->viewport()->grab().toImage(), reference.txt_log->viewport()->grab().toImage());
    // Equal scroll ranges show that both documents lay out to the same size.
    QCOMPARE(log->txt_log->verticalScrollBar()->maximum(), reference.txt_log->verticalScrollBar()->maximum());
    QCOMPARE(log->txt_log->horizontalScrollBar()->maximum(), reference.txt_log->horizontalScrollBar()->maximum());
}

void TestLogPanel::held_back_lines_take_loaded_colours()
{
    // The loader's messages are held back; the loaded colours paint them.
    QTemporaryDir dir;
    const QString cfg = dir.filePath("Karvelith.cfg");
    QFile f(cfg);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Sets a colour for each level and adds one unknown key, which load reports as a warning.
    f.write("Karvelith 1.0 - SETTINGS\n"
            "OPT-text-info:#010203\nOPT-text-notice:#040506\nOPT-text-warning:#070809\nOPT-text-critical:#0a0b0c\n"
            "bogus-key:1\n");
    f.close();

    LogPanel panel(nullptr);
    Settings s(&panel);
    s.file_name = cfg;
    // Memorized before any settings exist, so both lines wait with no colour chosen yet.
    panel.memorize(ERR_NOTICE, QStringLiteral("early notice"));
    panel.memorize(ERR_CRITICAL, QStringLiteral("early <critical>"));
    panel.set_settings(&s);
    // load's own messages also go through the panel and are held back, giving 2 + 2 = 4 entries
    // and an empty view.
    QVERIFY(s.load());
    QVERIFY(panel.txt_log->toPlainText().isEmpty());
    QCOMPARE(panel.memorized.size(), 4);

    // Writes the held lines in the order they were held, coloured from the settings as they stand
    // now.
    panel.write_memorized();
    QVERIFY(panel.memorized.isEmpty());
    const QStringList lines = view_lines(panel);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(without_time(lines[0]), QStringLiteral("N early notice"));
    QCOMPARE(without_time(lines[1]), QStringLiteral("C early <critical>"));
    QCOMPARE(without_time(lines[2]), "W Ignoring unknown setting: 'bogus-key' [file-name: " + cfg + "].");
    QCOMPARE(without_time(lines[3]), "I Loaded last settings [file-name: " + cfg + "].");

    const struct {
        QString text;
        QColor color;
    } expected[] = {{"early notice", QColor(4, 5, 6)},
                    {"early <critical>", QColor(10, 11, 12)},
                    {"Ignoring unknown", QColor(7, 8, 9)},
                    {"Loaded last", QColor(1, 2, 3)}};
    // Each line takes its level's loaded colour, e.g. notice #040506 becomes (4, 5, 6), not the
    // default green.
    for (const auto& e : expected)
        QCOMPARE(format_at(panel, position_of(panel, e.text)).foreground().color(), e.color);

    // The list was emptied by the first call, so a second call writes nothing more.
    panel.write_memorized();
    QCOMPARE(view_lines(panel).size(), 4);
}

void TestLogPanel::write_memorized_with_nothing_held()
{
    for (int i = 0; i < 60; ++i)
        log->write(ERR_INFO, QStringLiteral("line"), false);
    log->txt_log->verticalScrollBar()->setValue(0);
    // With nothing held, write_memorized still restyles the view from the current settings and
    // scrolls to the bottom.
    settings->display_back = QColor(1, 2, 3);
    log->write_memorized();
    // The background comes from display_back, the text colour from the info colour, and the font
    // is Courier.
    QCOMPARE(log->txt_log->styleSheet(), QStringLiteral("background:#010203;color:#d3d3d3;font-family:Courier"));
    QCOMPARE(log->txt_log->verticalScrollBar()->value(), log->txt_log->verticalScrollBar()->maximum());
    QCOMPARE(view_lines(*log).size(), 60);
}

void TestLogPanel::write_before_settings_is_held_back()
{
    LogPanel panel(nullptr);
    panel.write(ERR_WARNING, QStringLiteral("too early"), false);
    QVERIFY(panel.txt_log->toPlainText().isEmpty());
    QCOMPARE(panel.memorized.size(), 1);
    panel.set_settings(settings);
    panel.write_memorized();
    QCOMPARE(without_time(view_lines(panel).value(0)), QStringLiteral("W too early"));
}

void TestLogPanel::log_write_goes_through_a_log_or_none()
{
    // A null panel makes log_write do nothing; a real panel gets the line, with < and > shown
    // literally.
    log_write(nullptr, ERR_CRITICAL, QStringLiteral("nowhere"));
    log_write(log, ERR_NOTICE, QStringLiteral("a<b>"));
    const QStringList lines = view_lines(*log);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(without_time(lines[0]), QStringLiteral("N a<b>"));
}

void TestLogPanel::reset_styles_view()
{
    // Before any reset the view keeps the style set at construction, with black and white spelled
    // as names.
    QCOMPARE(log->txt_log->styleSheet(), QStringLiteral("background: black;color:white;font-family:Courier"));
    log->reset();
    QCOMPARE(log->txt_log->styleSheet(), QStringLiteral("background:#000000;color:#d3d3d3;font-family:Courier"));
    settings->text_info = QColor(0xab, 0xcd, 0xef);
    log->write(ERR_INFO, QStringLiteral("before"), false);
    log->reset();
    QCOMPARE(log->txt_log->styleSheet(), QStringLiteral("background:#000000;color:#abcdef;font-family:Courier"));
    settings->text_info = QColor(1, 1, 1);
    log->write(ERR_INFO, QStringLiteral("after"), false);
    // Colours are baked into the lines when written.
    QCOMPARE(format_at(*log, position_of(*log, "before")).foreground().color(), QColor(0xab, 0xcd, 0xef));
    QCOMPARE(format_at(*log, position_of(*log, "after")).foreground().color(), QColor(1, 1, 1));
    // Read-only and unwrapped, so long lines scroll sideways instead of breaking.
    QVERIFY(log->txt_log->isReadOnly());
    QCOMPARE(log->txt_log->wordWrapMode(), QTextOption::NoWrap);
}

// The main window resets the log at every slider step: an unchanged style
// is not set again.
void TestLogPanel::reset_restyles_only_on_change()
{
    // Counts StyleChange events on the view and returns false, so every event still reaches it.
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::StyleChange;
            return false;
        }
    } changes;
    // The first reset brings the style in line with the settings before counting begins, so the
    // next two resets change nothing.
    log->reset();
    log->txt_log->installEventFilter(&changes);
    log->reset();
    log->reset();
    QCOMPARE(changes.count, 0);
    settings->display_back = QColor(1, 2, 3);
    log->reset();
    // A changed background makes reset set the style, which raises at least one StyleChange event.
    QVERIFY(changes.count > 0);
    QCOMPARE(log->txt_log->styleSheet(), QStringLiteral("background:#010203;color:#d3d3d3;font-family:Courier"));
}

void TestLogPanel::clearing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("clears");

    // Ctrl+D clears with or without Shift; D alone and Ctrl+E do not.
    QTest::newRow("Ctrl+D") << "ctrl+d" << true;
    QTest::newRow("Ctrl+Shift+D") << "ctrl+shift+d" << true;
    QTest::newRow("D alone") << "d" << false;
    QTest::newRow("Ctrl+E") << "ctrl+e" << false;
    QTest::newRow("corner button") << "button" << true;
}

void TestLogPanel::clearing()
{
    QFETCH(QString, how);
    QFETCH(bool, clears);
    // One held line shows that clearing the view leaves memorized untouched.
    log->memorize(ERR_INFO, QStringLiteral("held"));
    log->write(ERR_INFO, QStringLiteral("one"), false);
    log->write(ERR_INFO, QStringLiteral("two"), false);

    if (how == "button") {
        QToolButton* button = qobject_cast<QToolButton*>(log->txt_log->cornerWidget());
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("x"));
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->toolTip().contains(QStringLiteral("<h2>Clear</h2>")));
        QVERIFY(button->toolTip().contains(QStringLiteral("Delete current messages.")));
        button->click();
    } else {
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        if (how.contains("ctrl"))
            mods |= Qt::ControlModifier;
        if (how.contains("shift"))
            mods |= Qt::ShiftModifier;
        // Key D unless the row ends in 'e'; the modifiers are built from the row's words.
        QKeyEvent press(QEvent::KeyPress, how.endsWith('d') ? Qt::Key_D : Qt::Key_E, mods);
        QApplication::sendEvent(log->txt_log, &press);
        // The key still goes on to the text view, which ignores it: the view is read-only.
        QVERIFY(!press.isAccepted());
    }
    QCOMPARE(view_lines(*log).size(), clears ? 0 : 2);
    QCOMPARE(log->memorized.size(), 1);  // clearing the view keeps held-back lines

    // New lines still appear after a clear, giving 1 line or 2 + 1 = 3 lines.
    log->write(ERR_NOTICE, QStringLiteral("after"), false);
    QCOMPARE(view_lines(*log).size(), clears ? 1 : 3);
}

// Opens the context menu three times: each round checks for exactly one "Clear text" entry, placed
// last with Ctrl+D as its shortcut; only the third round triggers it.
void TestLogPanel::context_menu_clears_and_does_not_pile_up()
{
    log->write(ERR_INFO, QStringLiteral("one"), false);
    for (int round = 0; round < 3; ++round) {
        QStringList texts;
        QString shortcut;
        karvelith_test::ModalDriver popup;
        popup.then([&](QWidget* w) {
            QMenu* menu = qobject_cast<QMenu*>(w);
            QVERIFY(menu);
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                texts << a->text();
                if (a->text() == QLatin1String("Clear text")) {
                    shortcut = a->shortcut().toString();
                    if (round == 2)
                        a->trigger();
                }
            }
            menu->close();
        });
        // Context menus of a scroll area reach it through its viewport, so the event goes there.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), log->txt_log->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(log->txt_log->viewport(), &event);
        QCOMPARE(texts.count(QStringLiteral("Clear text")), 1);
        QCOMPARE(texts.last(), QStringLiteral("Clear text"));
        QCOMPARE(shortcut, QStringLiteral("Ctrl+D"));
        // No ClearLogAction stays under the view once the menu closes, so repeated menus do not
        // pile up actions.
        QCOMPARE(log->txt_log->findChildren<ClearLogAction*>().size(), 0);
    }
    QVERIFY(view_lines(*log).isEmpty());
}

void TestLogPanel::alert_boxes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");

    // Notice maps to the same title and icon as info.
    QTest::newRow("info") << int(ERR_INFO) << "Information" << int(QMessageBox::Information);
    QTest::newRow("notice") << int(ERR_NOTICE) << "Information" << int(QMessageBox::Information);
    QTest::newRow("warning") << int(ERR_WARNING) << "Warning" << int(QMessageBox::Warning);
    QTest::newRow("critical") << int(ERR_CRITICAL) << "Error" << int(QMessageBox::Critical);
}

void TestLogPanel::alert_boxes()
{
    QFETCH(int, level);
    QFETCH(QString, title);
    QFETCH(int, icon);
    karvelith_test::ModalDriver boxes;
    // The box is answered and recorded in boxes.seen before alert returns.
    boxes.close_box();
    log->alert(ErrLevel(level), QStringLiteral("text & <b>"));
    QCOMPARE(boxes.seen.size(), 1);
    const karvelith_test::SeenDialog box = boxes.seen.first();
    QCOMPARE(box.title, title);
    QCOMPARE(int(box.icon), icon);
    // alert passes the text to the box unchanged and writes no line to the view.
    QCOMPARE(box.text, QStringLiteral("text & <b>"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(view_lines(*log).isEmpty());
}

void TestLogPanel::write_with_alert_shows_escaped_text()
{
    karvelith_test::ModalDriver boxes;
    boxes.close_box();
    // With the alert flag on, the box shows < and > escaped as entities while the view line shows
    // them literally.
    log->write(ERR_WARNING, QStringLiteral("a<b>c"), true);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("Warning"));
    QCOMPARE(boxes.seen.first().text, QStringLiteral("a&lt;b&gt;c"));
    QCOMPARE(without_time(view_lines(*log).value(0)), QStringLiteral("W a<b>c"));
}

KARVELITH_SOUND_TEST_MAIN(TestLogPanel)
#include "tst_logpanel.moc"
