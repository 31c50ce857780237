// The main window as a frame: its docks and tool bar, the default and the
// restored layout, the dock slots, the settings saved at close, About and
// Save.

#include "app/aboudialog.h"
#include "app/mainwindow.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/appfixture.h"
#include "tests/soundtestmain.h"
#include "uart/uartdialog.h"

#include <QAction>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace karvelith_test;

namespace {

// Titles of the front tabs of every tab group, sorted.
QStringList front_tabs(const MainWindow& w)
{
    QStringList fronts;
    for (QTabBar* bar : w.findChildren<QTabBar*>()) {
        if (bar->isVisible() && bar->currentIndex() >= 0)
            fronts << bar->tabText(bar->currentIndex());
    }
    fronts.sort();
    return fronts;
}

QList<QDockWidget*> docks(const MainWindow& w)
{
    return {w.dck_audioin, w.dck_wav,    w.dck_generator, w.dck_trigger, w.dck_control,
            w.dck_option,  w.dck_func_1, w.dck_func_2,    w.dck_log};
}

// A saved window geometry as saveGeometry() writes it (version 3), with
// every rectangle given, however damaged.
QByteArray geometry_bytes(qint64 x, qint64 y, qint64 width, qint64 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    const auto rect = [&out](qint64 left, qint64 top, qint64 w, qint64 h) {
        out << qint32(left) << qint32(top) << qint32(left + w - 1) << qint32(top + h - 1);
    };
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0);
    rect(x, y, width, height);
    rect(x, y + 20, width, height - 20);
    out << qint32(0) << quint8(0) << quint8(0) << qint32(800);
    rect(x, y + 20, width, height - 20);
    return bytes;
}

QRect screen_rect()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window lies within the screen. (The offscreen platform's large font
// makes the panels' minimum exceed its small screen, which the window does
// not follow there; the rig's X display shows the minimum kept too.)
bool fits_screen(const MainWindow& w)
{
    return screen_rect().contains(w.frameGeometry());
}

bool has_vertical_bar(const QDockWidget* d)
{
    return d->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
}

}  // namespace

// Each private slot is a QtTest test function, and each slot ending in _data supplies the rows for
// the slot of the same name without that suffix. init() and cleanup() run around every test
// function and every data row, so each run starts with no settings and no window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void frame_and_tool_bar();
    void first_start_gives_the_default_layout();
    void saved_layout_comes_back_with_front_tabs_and_uart_dialog();
    void unusable_state_restores_the_geometry_only();
    void uart_button_follows_the_dialog_data();
    void uart_button_follows_the_dialog();
    void damaged_geometry_keeps_the_window_on_the_screen_data();
    void damaged_geometry_keeps_the_window_on_the_screen();
    void floated_dock_off_the_screen_is_docked_again();
    void layout_comes_back_after_two_rounds();
    void shown_dock_joins_a_tab_group_when_the_screen_is_full();
    void vertical_dock_titles_read_whole_data();
    void vertical_dock_titles_read_whole();
    void alt_keys_switch_their_own_device_data();
    void alt_keys_switch_their_own_device();
    void title_bars_follow_the_dock_area();
    void showing_a_dock_brings_it_to_the_front();
    void close_saves_the_layout_and_stops_silently();
    void about_box_closes_data();
    void about_box_closes();
    void about_text_links_the_licence_file();
    void about_link_finds_the_licence_beside_the_program();
    void save_writes_three_files();
    void save_cancelled_writes_nothing();
    void save_into_a_missing_folder_reports_three_failures();

private:
    // Gives a freshly shown window, replacing and destroying any window an earlier call made.
    MainWindow* make_window();
    void close_window();

    // The window under test; it is emptied by cleanup() and close_window(), so it holds at most
    // one window at a time.
    std::unique_ptr<MainWindow> w;
};

// Removing the settings first makes every window open with the first-start layout unless a test
// writes settings itself.
void TestMainWindow::init()
{
    remove_settings();
}

void TestMainWindow::cleanup()
{
    // Destroying the window here, then delivering the deferred deletes, lets objects freed with
    // deleteLater go before the settings are removed, so nothing from this test writes into the
    // next one.
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    remove_settings();
}

MainWindow* TestMainWindow::make_window()
{
    // The window has no parent and is owned only by w, so the reset is its sole deletion.
    w.reset(new MainWindow(nullptr));
    w->show();
    // Processing events and waiting 20 ms lets the layout and any restore queued at start-up run
    // before the test reads the window.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    return w.get();
}

void TestMainWindow::close_window()
{
    // Closing before the reset runs the window's close handling, whose saved settings the
    // following make_window() and settings_value() calls read back.
    w->close();
    w.reset();
    // Deferred deletes are delivered at once, so the next window does not share the event loop
    // with objects of this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMainWindow::frame_and_tool_bar()
{
    make_window();
    QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w->centralWidget(), static_cast<QWidget*>(w->pnl_display));
    QCOMPARE(w->pnl_display->objectName(), QStringLiteral("pnl_display"));
    QCOMPARE(w->tool_bar->objectName(), QStringLiteral("tool_bar"));
    // The reader calls the end of input by name on its parent.
    QCOMPARE(w->ar->parent(), static_cast<QObject*>(w.get()));
    // The reader reaches this slot by name at run time, so the check is made through the
    // meta-object and not through a call.
    QVERIFY(w->metaObject()->indexOfSlot("ar_read_end()") >= 0);

    const QStringList dock_names = {"dck_audioin", "dck_wav",    "dck_generator", "dck_trigger", "dck_control",
                                    "dck_option",  "dck_func_1", "dck_func_2",    "dck_log"};
    const QStringList panel_names = {"pnl_audioin", "pnl_wav",    "pnl_generator", "pnl_trigger", "pnl_control",
                                     "pnl_option",  "pnl_func_1", "pnl_func_2",    "pnl_log"};
    // docks() and both name lists share one order, so index i pairs each dock with its panel.
    const QList<QDockWidget*> d = docks(*w);
    for (int i = 0; i < d.size(); ++i) {
        QCOMPARE(d[i]->objectName(), dock_names[i]);
        QCOMPARE(d[i]->widget()->objectName(), panel_names[i]);
    }

    // Left to right; "|" a separator, "*" an action without text.
    QStringList items;
    // The tool bar's actions are walked in their display order, building one token per action.
    for (QAction* a : w->tool_bar->actions()) {
        if (a->isSeparator())
            items << QStringLiteral("|");
        else if (QToolButton* b = qobject_cast<QToolButton*>(w->tool_bar->widgetForAction(a)); b && b == w->btn_uart)
            items << b->text();
        else
            items << (a->text().isEmpty() ? QStringLiteral("*") : a->text());
    }
    // " IN " keeps its surrounding spaces, and the three "*" are the text-less actions between the
    // UART button and MSG.
    QCOMPARE(items, QStringList({" IN ", "WAV",  "OUT", "|", "SET", "CTR", "OPT", "|",   "FG1",  "FG2",
                                 "|",    "UART", "|",   "*", "*",   "*",   "|",   "MSG", "Save", "About"}));
    // The log's toggle is left out of the width check; it carries an icon, which the next line
    // checks.
    for (QDockWidget* dock : d) {
        if (dock != w->dck_log)
            QCOMPARE(w->tool_bar->widgetForAction(dock->toggleViewAction())->width(), 50);
    }
    QVERIFY(!w->dck_log->toggleViewAction()->icon().isNull());
    QCOMPARE(w->btn_uart->width(), 50);
    QVERIFY(w->btn_uart->isCheckable());
    QVERIFY(w->dck_audioin->toggleViewAction()->toolTip().startsWith("<h2>Audio Input</h2>"));

    // The cursor actions switch the screen's cursors.
    w->act_gauge_t->trigger();
    // Triggering the gauge action must leave it checked, so it works as a checkable switch.
    QVERIFY(w->act_gauge_t->isChecked());
}

void TestMainWindow::first_start_gives_the_default_layout()
{
    // A UART view state without a saved geometry is ignored.
    write_settings({"UART-view-state:1"});
    // make_window() runs only after the settings are written, since the window reads them when it
    // is built.
    make_window();
    // The extra wait lets the maximizing and the tab grouping settle before the layout is read.
    QTest::qWait(50);

    QVERIFY(w->windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(w->dockWidgetArea(w->dck_audioin), Qt::TopDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_trigger), Qt::LeftDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_control), Qt::RightDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_log), Qt::BottomDockWidgetArea);
    // tabifiedDockWidgets lists the other docks that share a tab group with the given one, so WAV
    // and OUT share IN's group.
    QVERIFY(w->tabifiedDockWidgets(w->dck_audioin).contains(w->dck_wav));
    QVERIFY(w->tabifiedDockWidgets(w->dck_audioin).contains(w->dck_generator));
    QVERIFY(w->tabifiedDockWidgets(w->dck_trigger).contains(w->dck_func_1));
    QVERIFY(w->tabifiedDockWidgets(w->dck_control).contains(w->dck_option));
    QVERIFY(w->tabifiedDockWidgets(w->dck_control).contains(w->dck_func_2));
    // OUT, FG1 and FG2 start hidden, while their tab groups still exist.
    for (QDockWidget* d : {w->dck_generator, w->dck_func_1, w->dck_func_2})
        QVERIFY2(!d->isVisible(), qPrintable(d->objectName()));
    for (QDockWidget* d : {w->dck_audioin, w->dck_wav, w->dck_trigger, w->dck_control, w->dck_option, w->dck_log})
        QVERIFY2(d->isVisible(), qPrintable(d->objectName()));
    // front_tabs() sorts, and the space in " IN " sorts before any letter, so the expected list
    // starts with it.
    QCOMPARE(front_tabs(*w), QStringList({" IN ", "CTR", "SET"}));
    QVERIFY(!w->dlg_uart->isVisible());
    QVERIFY(!w->btn_uart->isChecked());

    // The devices' panels keep their natural height.
    QCOMPARE(w->pnl_audioin->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
}

void TestMainWindow::saved_layout_comes_back_with_front_tabs_and_uart_dialog()
{
    make_window();
    // Bring FG1 forward in the SET group, show OUT behind WAV's front tab,
    // move OPT to the left, open the UART dialog.
    w->dck_func_1->toggleViewAction()->trigger();
    w->dck_generator->toggleViewAction()->trigger();
    QTest::qWait(30);
    // Raising WAV makes it the front tab of its group, so the saved layout must keep a front tab
    // that is not the default.
    w->dck_wav->raise();
    // Adding OPT at the left moves it out of its right-side group, a change the restore must bring
    // back.
    w->addDockWidget(Qt::LeftDockWidgetArea, w->dck_option);
    w->btn_uart->click();
    QTest::qWait(30);
    QVERIFY(w->dlg_uart->isVisible());
    const QStringList fronts = front_tabs(*w);
    QVERIFY(fronts.contains("FG1"));
    QVERIFY(fronts.contains("WAV"));
    const QRect geometry = w->geometry();
    // close_window() writes the layout and the UART dialog's visibility, read back on the next
    // line and by the next window.
    close_window();
    QCOMPARE(settings_value(settings_path(), "UART-view-state"), QStringLiteral("1"));

    make_window();
    // The restored window may be maximized only if a valid geometry was saved before.
    QVERIFY(!w->windowState().testFlag(Qt::WindowMaximized) || geometry.isValid());
    QCOMPARE(w->dockWidgetArea(w->dck_option), Qt::LeftDockWidgetArea);
    QVERIFY(w->dck_generator->isVisible());
    QVERIFY(w->dck_func_1->isVisible());
    QVERIFY(!w->dck_func_2->isVisible());
    // Both lists come from front_tabs() and are sorted, so group order does not affect the
    // comparison.
    QCOMPARE(front_tabs(*w), fronts);
    // The dialog comes back once the event loop runs, the button with it.
    QTRY_VERIFY(w->dlg_uart->isVisible());
    QVERIFY(w->btn_uart->isChecked());

    // Closed by its own close button, the dialog unchecks the button and
    // stays hidden at the next start.
    w->dlg_uart->close();
    QVERIFY(!w->btn_uart->isChecked());
    close_window();
    QCOMPARE(settings_value(settings_path(), "UART-view-state"), QStringLiteral("0"));
    make_window();
    QTest::qWait(30);
    QVERIFY(!w->dlg_uart->isVisible());
}

void TestMainWindow::uart_button_follows_the_dialog_data()
{
    // Each row names one way to hide the dialog; the test function compares the string to
    // "escape".
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close button") << "close";
}

// However the dialog is hidden the tool bar's button goes off with it, and
// one click opens it again.
void TestMainWindow::uart_button_follows_the_dialog()
{
    QFETCH(QString, how);

    make_window();
    QToolButton* button = w->btn_uart;
    UartDialog* dialog = w->dlg_uart;
    QVERIFY(!dialog->isVisible());
    // A second round proves that, once hidden, a single click opens the dialog again.
    for (int round = 1; round <= 2; ++round) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(button->isChecked());
        // Waiting until the dialog is exposed makes sure the key click is delivered to a shown
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Escape is sent to the transmit line edit, so it travels from a child widget up to the
        // dialog.
        if (how == "escape")
            QTest::keyClick(dialog->findChild<QLineEdit*>("txt_tx"), Qt::Key_Escape);
        else
            QVERIFY(dialog->close());
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(!button->isChecked());
    }
}

void TestMainWindow::unusable_state_restores_the_geometry_only()
{
    // The geometry comes from a plain widget inside its own scope, so the widget is gone before
    // the window is made.
    QByteArray geometry;
    {
        QWidget plain;
        plain.setGeometry(40, 50, 700, 500);
        geometry = plain.saveGeometry();
    }
    // The state "0badbeef" is four bytes that do not form a saved layout, while the geometry is
    // valid.
    write_settings({"window-geometry:" + QString::fromLatin1(geometry.toHex()), "window-state:0badbeef"});

    make_window();
    QTest::qWait(30);
    QVERIFY(!w->windowState().testFlag(Qt::WindowMaximized));
    // At least 700 by 500, since the panels' minimum sizes may make the window larger.
    QVERIFY(w->width() >= 700 && w->height() >= 500);
    // Unlike the first start, every dock's toggle stays checked here, and FG1 sits at the right
    // rather than at the left.
    for (QDockWidget* d : docks(*w))
        QVERIFY2(d->toggleViewAction()->isChecked(), qPrintable(d->objectName()));
    QCOMPARE(w->dockWidgetArea(w->dck_audioin), Qt::TopDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_trigger), Qt::LeftDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_func_1), Qt::RightDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_log), Qt::BottomDockWidgetArea);
}

void TestMainWindow::damaged_geometry_keeps_the_window_on_the_screen_data()
{
    // Each row is handed whole to the window as its saved geometry, alongside a state that is
    // intact.
    QTest::addColumn<QByteArray>("geometry");
    // The lambda in geometry_bytes stores inclusive corners: for left 0 and width 33000 the right
    // edge is 0 + 33000 - 1 = 32999.
    QTest::newRow("33000 px") << geometry_bytes(0, 0, 33000, 33000);
    QTest::newRow("100000 px") << geometry_bytes(10, 10, 100000, 100000);
    QTest::newRow("2e9 px") << geometry_bytes(0, 0, 2000000000, 2000000000);
    // Here left 2000000000 plus width 2000000000 exceeds the qint32 range, so the stored right
    // edge is narrowed by the cast.
    QTest::newRow("corner past the int range") << geometry_bytes(2000000000, 2000000000, 2000000000, 2000000000);
    QTest::newRow("off the screen, right") << geometry_bytes(50000, 100, 600, 400);
    QTest::newRow("off the screen, above") << geometry_bytes(100, -5000, 600, 400);
    QTest::newRow("empty window") << geometry_bytes(100, 100, 0, 0);
    // Past the four screens' width a saved window may have.
    QTest::newRow("5 screens wide") << geometry_bytes(0, 0, 5 * screen_rect().width(), 500);
    // Only the first 20 bytes are kept, so the stream ends inside the first rectangle.
    QTest::newRow("cut short") << geometry_bytes(100, 100, 600, 400).left(20);
    QTest::newRow("not a geometry") << QByteArray::fromHex("0badbeef");
}

void TestMainWindow::damaged_geometry_keeps_the_window_on_the_screen()
{
    QFETCH(QByteArray, geometry);
    make_window();
    // The state is saved from a freshly made window with version 0, so it is intact and only the
    // geometry in each row is damaged.
    const QByteArray state = w->saveState(0);
    close_window();
    write_settings({"window-geometry:" + QString::fromLatin1(geometry.toHex()),
                    "window-state:" + QString::fromLatin1(state.toHex())});
    make_window();
    // Polling for up to five seconds allows the window to be moved onto the screen after start-up
    // events.
    QTRY_VERIFY_WITH_TIMEOUT(fits_screen(*w), 5000);
    // Exactly one log line is expected, so the damaged geometry is reported once and not at every
    // adjustment.
    QCOMPARE(log_lines(*w).filter("Setting error: the saved window geometry does not fit the screen").size(), 1);
    // The docks stay where they were made, none tabified by the saved state.
    QCOMPARE(w->dockWidgetArea(w->dck_audioin), Qt::TopDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->dck_option), Qt::RightDockWidgetArea);
    QVERIFY(w->dck_generator->toggleViewAction()->isChecked());

    // What the close saves starts without a complaint.
    close_window();
    make_window();
    QVERIFY(fits_screen(*w));
    QCOMPARE(log_lines(*w).filter("Setting error: the saved window").size(), 0);
}

void TestMainWindow::floated_dock_off_the_screen_is_docked_again()
{
    make_window();
    w->dck_wav->setFloating(true);
    // 60000 pixels puts the floated WAV far beyond any screen before the close saves it.
    w->dck_wav->setGeometry(60000, 60000, 300, 200);
    close_window();
    make_window();
    // Docked again, or brought onto the screen by the toolkit.
    QVERIFY(!w->dck_wav->isFloating() || screen_rect().intersects(w->dck_wav->frameGeometry()));
    QVERIFY(w->dck_wav->isFloating() || w->dockWidgetArea(w->dck_wav) == Qt::TopDockWidgetArea);
}

void TestMainWindow::layout_comes_back_after_two_rounds()
{
    make_window();
    // OPT is floated at a known size, so each restore can be compared with it.
    w->dck_option->setFloating(true);
    w->dck_option->setGeometry(200, 150, 260, 300);
    QTRY_VERIFY(w->dck_option->isVisible());
    const int log_height = w->dck_log->height();
    const QSize floated = w->dck_option->size();
    // Two rounds check that a layout saved from a restored window comes back again, not only the
    // first saved one.
    for (int round = 0; round < 2; ++round) {
        close_window();
        make_window();
        // Floated docks may show after start-up, so the check polls for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(w->dck_option->isVisible(), 5000);
        QVERIFY(w->dck_option->isFloating());
        QCOMPARE(w->dck_option->size(), floated);
        // The log's height must not drift from one save and restore to the next.
        QCOMPARE(w->dck_log->height(), log_height);
        QCOMPARE(front_tabs(*w), QStringList({" IN ", "CTR", "SET"}));
    }
}

void TestMainWindow::shown_dock_joins_a_tab_group_when_the_screen_is_full()
{
    make_window();
    // The offscreen screen is too small for the docks side by side. SET
    // taken out and docked again at the left has left FG1's tab group.
    w->removeDockWidget(w->dck_trigger);
    w->addDockWidget(Qt::LeftDockWidgetArea, w->dck_trigger);
    w->dck_trigger->show();
    QTRY_VERIFY(w->dck_trigger->isVisible());
    QVERIFY(!w->tabifiedDockWidgets(w->dck_trigger).contains(w->dck_func_1));
    QTest::qWait(50);
    // The log's height is taken before FG1 is shown, so any squeeze caused by showing FG1 can be
    // measured.
    const int log_height = w->dck_log->height();
    w->dck_func_1->toggleViewAction()->trigger();
    // Showing FG1 must put it into SET's tab group, not into a new space under SET.
    QTRY_VERIFY_WITH_TIMEOUT(w->tabifiedDockWidgets(w->dck_trigger).contains(w->dck_func_1), 5000);
    QCOMPARE(w->dockWidgetArea(w->dck_func_1), Qt::LeftDockWidgetArea);
    QTRY_VERIFY(front_tabs(*w).contains("FG1"));
    // The log squeezed while FG1 stood under SET has its height back.
    QTRY_COMPARE(w->dck_log->height(), log_height);
}

void TestMainWindow::vertical_dock_titles_read_whole_data()
{
    // Each row is a dock object name, looked up with findChild in the test function.
    QTest::addColumn<QString>("dock");
    QTest::newRow("IN") << "dck_audioin";
    QTest::newRow("WAV") << "dck_wav";
    QTest::newRow("MSG") << "dck_log";
}

void TestMainWindow::vertical_dock_titles_read_whole()
{
    QFETCH(QString, dock);
    // The font of the rig's X display: the offscreen one is so large that
    // the small offscreen screen leaves the log too short for its title.
    const QFont font = QApplication::font();
    // The font and style are changed for the whole application and are restored before the final
    // checks.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // The program's own style, whose vertical titles ran over the buttons.
    const QString style = QApplication::style()->objectName();
    QApplication::setStyle(QStringLiteral("cleanlooks"));
    make_window();
    QDockWidget* d = w->findChild<QDockWidget*>(dock);
    QVERIFY(d);
    d->raise();
    // QTRY_VERIFY waits until the raised dock is shown with its vertical title bar.
    QTRY_VERIFY(d->isVisible() && has_vertical_bar(d));
    // The bar runs down the dock's left edge, its buttons at the top.
    int below_buttons = 0;
    int bar_width = 0;
    // Only the dock's direct child buttons are taken, the bar's own buttons, not buttons inside
    // the panel.
    for (const QAbstractButton* b : d->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b->isVisible()) {
            below_buttons = qMax(below_buttons, b->geometry().bottom() + 1);
            bar_width = qMax(bar_width, b->geometry().right() + 1);
        }
    }
    QVERIFY(below_buttons > 0);
    // The dock is grabbed into an image so the drawn title can be measured in pixels.
    const QImage shot = d->grab().toImage();
    // The background is sampled one pixel in from the dock's bottom-left corner, inside the bar's
    // column.
    const QRgb background = shot.pixel(1, shot.height() - 2);
    int first = -1;
    int last = -1;
    for (int y = below_buttons; y < shot.height(); ++y) {
        for (int x = 0; x < bar_width; ++x) {
            // A pixel whose grey value differs from the background by more than 80 counts as part
            // of the title.
            if (qAbs(qGray(shot.pixel(x, y)) - qGray(background)) > 80) {
                // first keeps the first such row; last moves to every later row with title pixels,
                // so together they bound the drawn title.
                first = first < 0 ? y : first;
                last = y;
            }
        }
    }
    // The whole title lies below the buttons.
    const int length = d->fontMetrics().horizontalAdvance(d->windowTitle().trimmed());
    QApplication::setFont(font);
    QApplication::setStyle(style);
    QVERIFY2(first >= 0, "no title below the buttons");
    // The drawn span must reach at least 80 percent of that length; in integer maths, 57 px gives
    // 57 * 8 / 10 = 45 px.
    QVERIFY2(last - first + 1 >= length * 8 / 10,
             qPrintable(QStringLiteral("%1 of %2 px").arg(last - first + 1).arg(length)));
}

void TestMainWindow::alt_keys_switch_their_own_device_data()
{
    // Each row picks one branch of the set-up in the test function; 0 keeps the default layout.
    QTest::addColumn<int>("layout");
    QTest::newRow("default") << 0;
    QTest::newRow("IN and OUT side by side") << 1;
    QTest::newRow("IN floated, OUT shown") << 2;
    QTest::newRow("OUT floated") << 3;
    QTest::newRow("every dock shown") << 4;
}

void TestMainWindow::alt_keys_switch_their_own_device()
{
    QFETCH(int, layout);
    make_window();
    if (layout == 1) {
        w->dck_generator->toggleViewAction()->trigger();
        // OUT is shown first and then split beside IN, so both devices' panels are visible at
        // once.
        w->splitDockWidget(w->dck_audioin, w->dck_generator, Qt::Horizontal);
    } else if (layout == 2 || layout == 3) {
        w->dck_generator->toggleViewAction()->trigger();
        (layout == 2 ? w->dck_audioin : w->dck_generator)->setFloating(true);
    } else if (layout == 4) {
        // Only docks whose toggle is off are triggered, since triggering a shown dock would hide
        // it.
        for (QDockWidget* d : docks(*w)) {
            if (!d->toggleViewAction()->isChecked())
                d->toggleViewAction()->trigger();
        }
    }
    QTRY_VERIFY(w->dck_audioin->isVisible());
    // Activating the window lets the Alt shortcuts reach it.
    QApplication::setActiveWindow(w.get());
    QTRY_VERIFY(w->isActiveWindow());
    QAbstractButton* in = w->pnl_audioin->btn_power;
    QAbstractButton* out = w->pnl_generator->btn_power;
    // Each Alt+S toggles IN's power; the first press turns it on and the second off, while OUT's
    // stays off.
    QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(in->isChecked());
    QVERIFY(!out->isChecked());
    QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!in->isChecked());
    // The default layout hides OUT, so Alt+G is only pressed in rows where OUT is shown.
    if (layout != 0) {
        QTest::keyClick(w.get(), Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(out->isChecked());
        QVERIFY(!in->isChecked());
        QTest::keyClick(w.get(), Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(!out->isChecked());
    }
    // The shortcut is named in OUT's power button tooltip in every row, even where Alt+G was not
    // pressed.
    QVERIFY(out->toolTip().contains("(Shortcut: Alt+G)"));
}

void TestMainWindow::title_bars_follow_the_dock_area()
{
    make_window();
    QDockWidget* log = w->dck_log;
    // The log starts in the bottom area with the vertical title bar.
    QVERIFY(has_vertical_bar(log));
    w->addDockWidget(Qt::LeftDockWidgetArea, log);
    QVERIFY(!has_vertical_bar(log));
    // The bar comes back in the top area, so top and bottom share it while left and right do not.
    w->addDockWidget(Qt::TopDockWidgetArea, log);
    QVERIFY(has_vertical_bar(log));
    log->setFloating(true);
    QVERIFY(!has_vertical_bar(log));
    // Floating removes the bar but keeps the closable and movable features.
    QVERIFY(log->features().testFlag(QDockWidget::DockWidgetClosable));
    QVERIFY(log->features().testFlag(QDockWidget::DockWidgetMovable));
    log->setFloating(false);

    // SET lives only at the sides and never gets the bar.
    w->addDockWidget(Qt::RightDockWidgetArea, w->dck_trigger);
    // SET at the right has no bar, and floating and docking it again does not add one.
    QVERIFY(!has_vertical_bar(w->dck_trigger));
    w->dck_trigger->setFloating(true);
    w->dck_trigger->setFloating(false);
    QVERIFY(!has_vertical_bar(w->dck_trigger));
}

void TestMainWindow::showing_a_dock_brings_it_to_the_front()
{
    make_window();
    QVERIFY(front_tabs(*w).contains("SET"));
    w->dck_func_1->toggleViewAction()->trigger();
    QTRY_VERIFY(front_tabs(*w).contains("FG1"));
    // Showing FG1 must replace SET as the front tab of their group.
    QVERIFY(!front_tabs(*w).contains("SET"));
    // Hiding brings nothing forward by itself.
    w->dck_option->toggleViewAction()->trigger();
    QVERIFY(!w->dck_option->isVisible());
}

void TestMainWindow::close_saves_the_layout_and_stops_silently()
{
    make_window();
    // The number of log lines before closing lets the check below look only at lines the close
    // adds.
    const int before = log_lines(*w).size();
    w->close();
    // No line may begin with "N " and end with "off; ", so the devices are stopped without
    // notices.
    QCOMPARE(log_since(*w, before).filter(QRegularExpression("^N .*off; $")), QStringList());
    QVERIFY(!settings_value(settings_path(), "window-geometry").isEmpty());
    QVERIFY(!settings_value(settings_path(), "window-state").isEmpty());
    QCOMPARE(settings_value(settings_path(), "UART-view-state"), QStringLiteral("0"));
    // The saved IN-dev matches the window's settings, so the close also writes the device
    // settings.
    QCOMPARE(settings_value(settings_path(), "IN-dev"), w->settings->in_dev);
}

void TestMainWindow::about_box_closes_data()
{
    // Each row picks one way of closing the box: its button, Alt+O, or Escape.
    QTest::addColumn<int>("how");
    QTest::newRow("Ok button") << 0;
    QTest::newRow("Alt+O") << 1;
    QTest::newRow("Escape") << 2;
}

void TestMainWindow::about_box_closes()
{
    QFETCH(int, how);
    make_window();
    // Set only by the timer below, so a box the input failed to close is reported and not waited
    // on.
    bool stuck = false;
    ModalDriver modal;
    // This step receives the modal widget as m while the About box is open.
    modal.then([&](QWidget* m) {
        QVERIFY(!m->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QLabel* text = nullptr;
        for (QLabel* l : m->findChildren<QLabel*>())
            if (l->text().contains("Sound Card Oscilloscope"))
                text = l;
        QVERIFY(text);
        QVERIFY(text->text().startsWith("<b>Karvelith 1.0</b>"));
        QVERIFY(text->openExternalLinks());
        // Keys reach the box once it is the active window.
        QApplication::setActiveWindow(m);
        if (how == 0)
            m->findChild<QPushButton*>()->click();
        else if (how == 1)
            QTest::keyClick(m, Qt::Key_O, Qt::AltModifier);
        else
            QTest::keyClick(m, Qt::Key_Escape);
        // A box the input did not close fails the test instead of hanging it.
        QTimer::singleShot(3000, m, [m, &stuck]() {
            stuck = true;
            static_cast<QDialog*>(m)->reject();
        });
    });
    w->act_about->trigger();
    // Exactly one modal window must have opened, the About box.
    QCOMPARE(modal.seen.size(), 1);
    QCOMPARE(modal.seen[0].title, QStringLiteral("About Karvelith"));
    QVERIFY(!stuck);
    QVERIFY(!QApplication::activeModalWidget());
    // No About dialog may remain under the window, so the closed box was also deleted.
    QVERIFY(w->findChildren<AbouDialog*>().isEmpty());
}

void TestMainWindow::about_text_links_the_licence_file()
{
    // The path holds spaces and an ampersand, both of which need escaping inside the HTML.
    const QString html = AbouDialog::about_text("/opt/my tools & co/LICENSE.txt");
    // In the href the spaces are percent-encoded and the ampersand appears as its HTML entity.
    QVERIFY(html.contains("href=\"file:///opt/my%20tools%20&amp;%20co/LICENSE.txt\""));
    QVERIFY(html.contains(">/opt/my tools &amp; co/LICENSE.txt</a>"));
    // No "%3" may appear, so the entity's semicolon (%3B) was not percent-encoded as well.
    QVERIFY(!html.contains("%3"));
}

// The box links the file beside the running binary; the built program has
// the GPL v3 text there, as shipped in the source tree.
void TestMainWindow::about_link_finds_the_licence_beside_the_program()
{
    // The box is built without a parent and is destroyed when the function ends.
    AbouDialog box(nullptr);
    QString href;
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*LICENSE\\.txt)\""));
    // Every label is searched and the last match wins, so the link may sit in any label.
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        const QRegularExpressionMatch m = link.match(label->text());
        if (m.hasMatch())
            href = m.captured(1);
    }
    QVERIFY2(!href.isEmpty(), "no licence link in the About box");
    // toLocalFile turns the file URL back into a path, to be compared with the program's
    // directory.
    const QString linked = QUrl(href).toLocalFile();
    QCOMPARE(linked, QDir(QCoreApplication::applicationDirPath()).filePath("LICENSE.txt"));

    // The licence is read beside the path given by KARVELITH_PROGRAM, not beside the test binary.
    const QString beside_program = QFileInfo(QString::fromUtf8(KARVELITH_PROGRAM)).dir().filePath("LICENSE.txt");
    QFile file(beside_program);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(beside_program));
    const QByteArray text = file.readAll();
    // simplified() folds line breaks and runs of spaces, so the heading compares as one line.
    QVERIFY(text.simplified().startsWith("GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007"));
    QFile shipped(QString::fromUtf8(KARVELITH_SOURCE_DIR "/COPYING"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QCOMPARE(text, shipped.readAll());
}

namespace {

// The save's one dialog: a file dialog of its own title.
void check_save_dialog(const ModalDriver& modal)
{
    // Exactly one modal may open during a save, and it must be a file dialog with this title.
    QCOMPARE(modal.seen.size(), 1);
    QCOMPARE(modal.seen[0].kind, QStringLiteral("file"));
    QCOMPARE(modal.seen[0].title, QStringLiteral("Save stored data."));
}

}  // namespace

void TestMainWindow::save_writes_three_files()
{
    QTemporaryDir dir;
    make_window();
    // Some stored values to write.
    for (int i = 0; i < 100; ++i) {
        w->ar->pcm1.append(i);
        w->ar->pcm2.append(-i);
    }
    const QString name = dir.filePath("data.txt");
    const int before = log_lines(*w).size();
    ModalDriver modal;
    // The driver answers the file dialog with this name, so the save runs without user input.
    modal.choose(name);
    w->act_save->trigger();
    check_save_dialog(modal);
    QVERIFY(QFile::exists(name));
    // The snapshot and configuration take the chosen name with ".png" and ".cfg" appended.
    QVERIFY(QFile::exists(name + ".png"));
    QVERIFY(QFile::exists(name + ".cfg"));
    QCOMPARE(settings_value(name + ".cfg", "IN-dev"), w->settings->in_dev);
    QFile data(name);
    QVERIFY(data.open(QIODevice::ReadOnly));
    QVERIFY(data.readAll().contains("[PCM-1 (100)]"));
    const QStringList lines = log_since(*w, before);
    QCOMPARE(lines.filter("Saved stored data").size(), 1);
    QCOMPARE(lines.filter("Saved snapshot").size(), 1);
    // At least three lines must be logged, one for each of the three files.
    QVERIFY(lines.size() >= 3);
}

void TestMainWindow::save_cancelled_writes_nothing()
{
    QTemporaryDir dir;
    make_window();
    const int before = log_lines(*w).size();
    ModalDriver modal;  // no step: the dialog is cancelled
    w->act_save->trigger();
    check_save_dialog(modal);
    // A cancelled dialog must log nothing and leave the temporary folder empty.
    QCOMPARE(log_since(*w, before), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestMainWindow::save_into_a_missing_folder_reports_three_failures()
{
    QTemporaryDir dir;
    make_window();
    const QString name = dir.filePath("missing/run1");
    const int before = log_lines(*w).size();
    // The dialog would refuse a missing folder: call the writers' path by
    // answering with a name in a folder removed after the dialog closed.
    QVERIFY(QDir(dir.path()).mkdir("missing"));
    ModalDriver modal;
    modal.then([&](QWidget* m) {
        QFileDialog* d = qobject_cast<QFileDialog*>(m);
        QVERIFY(d);
        // The name is typed into the dialog's own line edit, then accepted as a user would.
        d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        static_cast<QDialog*>(d)->accept();
        // Removing the folder after accept leaves the three writers a path they cannot create.
        QDir(dir.path()).rmdir("missing");
    });
    w->act_save->trigger();
    check_save_dialog(modal);
    const QStringList lines = log_since(*w, before);
    // Each writer must report its own failure once, with its file's name in the message.
    QCOMPARE(lines.filter(QRegularExpression("^C Could not save stored data to '.*run1'")).size(), 1);
    QCOMPARE(lines.filter(QRegularExpression("^N Error saving snapshot to '.*run1.png'")).size(), 1);
    QCOMPARE(lines.filter(QRegularExpression("^C .*run1.cfg")).size(), 1);
    // None of the three files may exist after the failed save.
    QVERIFY(!QFile::exists(name));
    QVERIFY(!QFile::exists(name + ".png"));
    QVERIFY(!QFile::exists(name + ".cfg"));
}

// The test's main function comes from the KARVELITH_SOUND_TEST_MAIN macro applied to this class.
KARVELITH_SOUND_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
