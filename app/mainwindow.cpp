#include "app/mainwindow.h"

#include "app/soundserver.h"

#include "core/controls.h"
#include "core/logpanel.h"
#include "core/resources.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "generator/functionpanel.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/controlpanel.h"
#include "scope/displaypanel.h"
#include "scope/optionpanel.h"
#include "scope/triggerpanel.h"
#include "uart/uartdialog.h"
#include "wav/wavpanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QAudioInput>
#include <QApplication>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QDataStream>
#include <QDockWidget>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionDockWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <vector>

namespace {

// The settings records of every window made in this process. A record
// outlives its window (engines and panels read it to their last moment), and
// keeping it listed here keeps it reachable for the leak checker.
std::vector<Settings*>& settings_records()
{
    static auto* records = new std::vector<Settings*>;
    return *records;
}

const QDockWidget::DockWidgetFeatures features_three =
    QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
const QDockWidget::DockWidgetFeatures features_four = features_three | QDockWidget::DockWidgetVerticalTitleBar;

// A saved rectangle, in 64 bits so that damaged corners cannot wrap.
struct SavedRect {
    qint64 left, top, width, height;
};

// True when the rectangle meets one of the screens there are and is not
// plainly damaged: no larger than a few times all of them together (a window
// of 33000 px or more makes the X11 back end fail when it is shown). A
// rectangle somewhat too large, saved on a bigger screen, is restored and
// then brought within the screen. An empty one is what the toolkit writes
// for a window never shown in its normal state, and it handles that itself.
bool within_screens(const SavedRect& r)
{
    if (r.width <= 0 || r.height <= 0)
        return true;
    QRect all;
    bool meets = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect s = screen->geometry();
        all |= s;
        meets = meets
                || (r.left <= s.right() && r.left + r.width > s.left() && r.top <= s.bottom()
                    && r.top + r.height > s.top());
    }
    const qint64 most = 4;
    return meets && r.width <= most * all.width() && r.height <= most * all.height();
}

bool within_screens(const QRect& r)
{
    return within_screens(SavedRect{r.left(), r.top(), r.width(), r.height()});
}

SavedRect read_rect(QDataStream& in)
{
    qint32 left = 0, top = 0, right = -1, bottom = -1;
    in >> left >> top >> right >> bottom;
    return {left, top, qint64(right) - left + 1, qint64(bottom) - top + 1};
}

// True when a saved window geometry (as saveGeometry() writes it, versions
// 1 to 3) is readable and each of its rectangles lies within the screens;
// `size` receives the size the window had when it was saved.
bool geometry_usable(const QByteArray& saved, QSize* size)
{
    QDataStream in(saved);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    in >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 1 || major > 3)
        return false;
    QList<SavedRect> rects{read_rect(in), read_rect(in)};
    qint32 screen = 0, screen_width = 0;
    quint8 maximized = 0, full_screen = 0;
    in >> screen >> maximized >> full_screen;
    if (major >= 2)
        in >> screen_width;
    if (major >= 3)
        rects << read_rect(in);
    if (in.status() != QDataStream::Ok || rects.first().width <= 0 || rects.first().height <= 0)
        return false;
    for (const SavedRect& r : rects) {
        if (!within_screens(r))
            return false;
    }
    const SavedRect& client = rects.last();
    *size =
        major >= 3 && client.width > 0 && client.height > 0 ? QSize(int(client.width), int(client.height)) : QSize();
    return true;
}

// The docks' own style: the toolkit's styles draw a vertical title from the
// dock's top edge, over its close and float buttons, and cut it. Here the
// title reads upwards within the title area the dock leaves below its
// buttons; everything else is the application's style.
class DockTitleStyle : public QProxyStyle
{
public:
    DockTitleStyle() : QProxyStyle(QApplication::style()->objectName()) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* title = qstyleoption_cast<const QStyleOptionDockWidget*>(option);
        if (element != CE_DockWidgetTitle || !title || !title->verticalTitleBar) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionDockWidget bare(*title);
        bare.title.clear();
        QProxyStyle::drawControl(element, &bare, painter, widget);

        // The close and float buttons stand at the top of the bar.
        QRect r = title->rect;
        if (widget) {
            for (const QAbstractButton* b :
                 widget->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (b->isVisible() && b->geometry().intersects(r))
                    r.setTop(qMax(r.top(), b->geometry().bottom() + 1));
            }
        }
        const int margin = pixelMetric(PM_DockWidgetTitleMargin, title, widget);
        const QRect along(margin, 0, qMax(0, r.height() - 2 * margin), r.width());
        const QString text = title->fontMetrics.elidedText(title->title, Qt::ElideRight, along.width());
        painter->save();
        painter->translate(r.left(), r.bottom() + 1);
        painter->rotate(-90);
        drawItemText(painter, along, Qt::AlignRight | Qt::AlignVCenter | Qt::TextShowMnemonic, title->palette,
                     title->state & State_Enabled, text, QPalette::WindowText);
        painter->restore();
    }
};

}  // namespace

// One row of the dock table. The object names are part of every saved window
// state: a layout restores only while they stay as they are.
struct MainWindow::DockRow {
    const char* title;
    const char* object_name;
    const char* panel_name;
    Qt::DockWidgetAreas areas;
    QDockWidget::DockWidgetFeatures features;
    Qt::DockWidgetArea area;
    const char* icon;
    const char* tip_title;
    const char* tip_text;
};

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      settings(nullptr),
      mic(nullptr),
      ar(nullptr),
      out(nullptr),
      ag(nullptr),
      starting(false),
      start_again(false),
      start_mic(nullptr),
      start_out(nullptr),
      key_in_power(nullptr),
      key_out_power(nullptr)
{
    init_resources();
    // Watching from before the first device is asked for, so that a lost
    // sound server is noticed whenever it goes.
    SoundServer::watch();

    pnl_log = new LogPanel(this);
    settings = new Settings(pnl_log);
    settings_records().push_back(settings);
    pnl_log->set_settings(settings);
    settings->load();
    pnl_log->write_memorized();

    ag = new AudioGenerator(settings, pnl_log, this);
    ar = new AudioReader(settings, pnl_log, ag, this);
    connect(ar, &AudioReader::read_end, this, &MainWindow::ar_read_end);

    setup_ui();

    ar->setup_display(pnl_display);
    ag->setup_display(pnl_display);

    if (!settings->window_geometry.isEmpty()) {
        restore_layout();
        if (settings->uart_view_state != 0)
            QTimer::singleShot(0, btn_uart, SLOT(toggle()));
    } else {
        default_layout();
    }
    setup_power_keys();
    fit_to_screen(nullptr);
    // The panels' sizes are only known once the window is shown.
    QTimer::singleShot(0, this, [this]() { fit_to_screen(nullptr); });
}

MainWindow::~MainWindow()
{
    // Qt would destroy the children in the order they were made: the log and
    // the engines before the panels and the screen that use them. Devices go
    // first, then everything that reads an engine, then the engines, then the
    // log, which every other part writes to.
    release_devices(true);
    delete_released();
    delete dlg_uart;
    for (QDockWidget* d :
         {dck_audioin, dck_wav, dck_generator, dck_trigger, dck_control, dck_option, dck_func_1, dck_func_2})
        delete d;
    delete pnl_display;
    delete ar;
    delete ag;
    settings->log = nullptr;
    delete dck_log;
}

void MainWindow::setup_ui()
{
    setObjectName(QStringLiteral("MainWindow"));
    setup_tool_bar();

    pnl_display = new DisplayPanel(settings, pnl_log, ar, this);
    pnl_display->setObjectName(QStringLiteral("pnl_display"));
    connect(pnl_display, &DisplayPanel::edge_changed, this, &MainWindow::pnl_display_edge_changed);
    setCentralWidget(pnl_display);

    setup_device_docks();
    setup_tool_docks();
    setup_uart();

    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::West);
    setTabPosition(Qt::RightDockWidgetArea, QTabWidget::East);
    setTabPosition(Qt::TopDockWidgetArea, QTabWidget::North);
    setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::North);

    setup_actions();
    setWindowIcon(QIcon(QStringLiteral(":/res/karvelith.png")));
}

void MainWindow::setup_tool_bar()
{
    tool_bar = new QToolBar(tr("TOOLS"), this);
    tool_bar->setFloatable(true);
    tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool_bar->setObjectName(QStringLiteral("tool_bar"));
    tool_bar->setStyleSheet(QStringLiteral("font-weight:bold;"));
    addToolBar(Qt::TopToolBarArea, tool_bar);
}

void MainWindow::setup_device_docks()
{
    const Qt::DockWidgetAreas top_bottom = Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea;
    const QSizePolicy device_policy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    pnl_audioin = new AudioInPanel(settings, pnl_log, this);
    pnl_audioin->setSizePolicy(device_policy);
    connect(pnl_audioin, &AudioInPanel::changed, this, &MainWindow::pnl_audioin_changed);
    connect(pnl_audioin->btn_power, &QPushButton::toggled, this, &MainWindow::pnl_audioin_power_toggled);
    dck_audioin =
        add_dock(pnl_audioin, {" IN ", "dck_audioin", "pnl_audioin", top_bottom, features_four, Qt::TopDockWidgetArea,
                               ":/res/karvelith-g.png", QT_TR_NOOP("Audio Input"),
                               QT_TR_NOOP("Show / Hide the Audio Input ('MIC' or 'LINE-IN') control panel.")});

    pnl_wav = new WavPanel(settings, pnl_log, ar, this);
    pnl_wav->setSizePolicy(device_policy);
    connect(pnl_wav->btn_play, &QPushButton::toggled, this, &MainWindow::pnl_wav_play_toggled);
    connect(pnl_wav->btn_rec, &QPushButton::toggled, this, &MainWindow::pnl_wav_rec_toggled);
    dck_wav = add_dock(pnl_wav, {"WAV", "dck_wav", "pnl_wav", top_bottom, features_four, Qt::TopDockWidgetArea,
                                 ":/res/karvelith-r.png", QT_TR_NOOP("WAV player / recorder"),
                                 QT_TR_NOOP("Show / Hide the WAV control panel.")});

    pnl_generator = new GeneratorPanel(settings, pnl_log, this);
    pnl_generator->setSizePolicy(device_policy);
    connect(pnl_generator->btn_power, &QPushButton::toggled, this, &MainWindow::pnl_gen_power_toggled);
    connect(pnl_generator, &GeneratorPanel::changed, this, &MainWindow::pnl_gen_changed);
    dck_generator = add_dock(
        pnl_generator,
        {"OUT", "dck_generator", "pnl_generator", top_bottom, features_four, Qt::TopDockWidgetArea,
         ":/res/karvelith-y.png", QT_TR_NOOP("Audio Output"),
         QT_TR_NOOP("Show / Hide the Audio Output control panel.<br>Output is used for function generation.")});
    tool_bar->addSeparator();
}

void MainWindow::setup_tool_docks()
{
    const Qt::DockWidgetAreas left_right = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;

    pnl_trigger = new TriggerPanel(settings, pnl_log, ar, this);
    connect(pnl_trigger, &TriggerPanel::changed, this, &MainWindow::pnl_trigger_changed);
    dck_trigger =
        add_dock(pnl_trigger, {"SET", "dck_trigger", "pnl_trigger", left_right, features_three, Qt::LeftDockWidgetArea,
                               ":/res/karvelith-b.png", QT_TR_NOOP("Operation Settings"),
                               QT_TR_NOOP("Show / Hide the Display / Trigger Mode Settings toolbox.")});

    pnl_control = new ControlPanel(settings, pnl_log, this);
    connect(pnl_control, &ControlPanel::changed, this, &MainWindow::pnl_control_changed);
    dck_control =
        add_dock(pnl_control, {"CTR", "dck_control", "pnl_control", left_right, features_three, Qt::RightDockWidgetArea,
                               ":/res/karvelith-b.png", QT_TR_NOOP("Horizontal / Vertical Controls"),
                               QT_TR_NOOP("Show / Hide the Horizontal / Vertical controls toolbox.")});

    pnl_option = new OptionPanel(settings, pnl_log, this);
    connect(pnl_option, &OptionPanel::changed, this, &MainWindow::pnl_option_changed);
    dck_option = add_dock(pnl_option, {"OPT", "dck_option", "pnl_option", left_right, features_three,
                                       Qt::RightDockWidgetArea, ":/res/karvelith-b.png", QT_TR_NOOP("Display Options"),
                                       QT_TR_NOOP("Show / Hide the Options toolbox.")});
    tool_bar->addSeparator();

    pnl_func_1 = new FunctionPanel(1, settings, pnl_log, ag, this);
    connect(pnl_func_1->btn_generate, &QPushButton::clicked, this, &MainWindow::pnl_func_generate);
    dck_func_1 =
        add_dock(pnl_func_1, {"FG1", "dck_func_1", "pnl_func_1", left_right, features_three, Qt::RightDockWidgetArea,
                              ":/res/karvelith-b.png", QT_TR_NOOP("Function Generator 1"),
                              QT_TR_NOOP("Show / Hide the Function Generator 1 toolbox.")});

    pnl_func_2 = new FunctionPanel(2, settings, pnl_log, ag, this);
    connect(pnl_func_2->btn_generate, &QPushButton::clicked, this, &MainWindow::pnl_func_generate);
    dck_func_2 =
        add_dock(pnl_func_2, {"FG2", "dck_func_2", "pnl_func_2", left_right, features_three, Qt::RightDockWidgetArea,
                              ":/res/karvelith-b.png", QT_TR_NOOP("Function Generator 2"),
                              QT_TR_NOOP("Show / Hide the Function Generator 2 toobox.")});
    tool_bar->addSeparator();
}

void MainWindow::setup_uart()
{
    dlg_uart = new UartDialog(settings, pnl_log, ar->uart_rx, ag->uart_tx, this);
    connect(dlg_uart, &UartDialog::changed, this, &MainWindow::dlg_uart_changed);
    connect(dlg_uart->btn_rx_power, &QPushButton::toggled, this, &MainWindow::dlg_uart_rx_power_toggled);
    connect(dlg_uart->btn_rx_rec, &QPushButton::toggled, this, &MainWindow::dlg_uart_rx_rec_toggled);
    btn_uart = new QToolButton(this);
    btn_uart->setText(QStringLiteral("UART"));
    set_tool_tip(
        btn_uart, tr("UART Tester"),
        tr("Show / Hide the <u>U</u>niversal <u>a</u>synchronous <u>r</u>eceiver-<u>t</u>ransmitter tester dialog."));
    btn_uart->setCheckable(true);
    btn_uart->setFixedWidth(50);
    tool_bar->addWidget(btn_uart);
    connect(btn_uart, &QToolButton::toggled, dlg_uart, &UartDialog::setVisible);
    connect(dlg_uart, &UartDialog::visible_changed, btn_uart, &QToolButton::setChecked);
    tool_bar->addSeparator();
}

void MainWindow::setup_actions()
{
    struct GaugeSpec {
        QAction** action;
        const char* icon;
        const char* tip_title;
        const char* tip_text;
        void (DisplayPanel::*slot)(bool);
    };
    const GaugeSpec gauges[] = {
        {&act_gauge_t, ":/res/gauge_t.png", QT_TR_NOOP("Time gauge"),
         QT_TR_NOOP("Show / Hide the Time Gauge tool controls."), &DisplayPanel::gauge_t},
        {&act_gauge_v, ":/res/gauge_v.png", QT_TR_NOOP("Voltage gauge"),
         QT_TR_NOOP("Show / Hide the Voltage Gauge tool controls."), &DisplayPanel::gauge_v},
        {&act_gauge_f, ":/res/gauge_f.png", QT_TR_NOOP("Frequency gauge"),
         QT_TR_NOOP("Show / Hide the Frequency Gauge tool controls."), &DisplayPanel::gauge_f},
    };
    for (const GaugeSpec& g : gauges) {
        QAction* a = tool_bar->addAction(QIcon(QString::fromLatin1(g.icon)), QString());
        a->setCheckable(true);
        set_tool_tip(a, tr(g.tip_title), tr(g.tip_text));
        connect(a, &QAction::toggled, pnl_display, g.slot);
        *g.action = a;
    }
    tool_bar->addSeparator();

    pnl_log->setObjectName(QStringLiteral("pnl_log"));
    dck_log = add_dock(pnl_log, {"MSG", "dck_log", "pnl_log", Qt::AllDockWidgetAreas, features_four,
                                 Qt::BottomDockWidgetArea, ":/res/karvelith-b.png", QT_TR_NOOP("App Messages"),
                                 QT_TR_NOOP("Show / Hide the app messages log.")});

    act_save = tool_bar->addAction(QIcon(QStringLiteral(":/res/save.png")), tr("Save"));
    connect(act_save, &QAction::triggered, this, &MainWindow::save);
    set_tool_tip(act_save, tr("Save"), tr("Save stored data along with current settings and display snapshot."));

    act_about = tool_bar->addAction(QIcon(QStringLiteral(":/res/about.png")), tr("About"));
    connect(act_about, &QAction::triggered, this, &MainWindow::about);
    set_tool_tip(act_about, tr("About"), tr("Show informations about this software."));
}

QDockWidget* MainWindow::add_dock(QWidget* panel, const DockRow& row)
{
    panel->setObjectName(QString::fromLatin1(row.panel_name));
    QDockWidget* dock = new QDockWidget(tr(row.title), this);
    dock->setAllowedAreas(row.areas);
    dock->setFeatures(row.features);
    dock->setWidget(panel);
    dock->setObjectName(QString::fromLatin1(row.object_name));
    dock->setWindowIcon(QIcon(QString::fromLatin1(row.icon)));
    // Only the dock itself: its buttons and panel keep the application's.
    auto* title_style = new DockTitleStyle;
    title_style->setParent(dock);
    dock->setStyle(title_style);
    connect(dock, &QDockWidget::dockLocationChanged, this, &MainWindow::dock_LocationChanged);
    connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::dock_topLevelChanged);
    addDockWidget(row.area, dock);

    QAction* view = dock->toggleViewAction();
    set_tool_tip(view, tr(row.tip_title), tr(row.tip_text));
    // The user's click, not toggled(): that also fires when the window is
    // shown or a layout is restored, and would raise every dock in turn.
    // The dock's own handler would show it, and lay the window out, before
    // ours could take the other docks' sizes: ours shows it instead.
    disconnect(view, SIGNAL(triggered(bool)), dock, SLOT(_q_toggleView(bool)));
    connect(view, &QAction::triggered, this, &MainWindow::act_dockview_toggled);
    if (panel == pnl_log) {
        view->setIcon(QIcon(QStringLiteral(":/res/log.png")));
        tool_bar->addAction(view);
    } else {
        tool_bar->addAction(view);
        tool_bar->widgetForAction(view)->setFixedWidth(50);
    }
    return dock;
}

void MainWindow::default_layout()
{
    tabifyDockWidget(dck_audioin, dck_wav);
    tabifyDockWidget(dck_wav, dck_generator);
    dck_audioin->raise();
    tabifyDockWidget(dck_trigger, dck_func_1);
    dck_trigger->raise();
    tabifyDockWidget(dck_control, dck_option);
    tabifyDockWidget(dck_option, dck_func_2);
    dck_control->raise();
    dck_func_1->hide();
    dck_func_2->hide();
    dck_generator->hide();
    dlg_uart->hide();
    setWindowState(Qt::WindowMaximized);
}

void MainWindow::restore_layout()
{
    QSize saved_size;
    if (!geometry_usable(settings->window_geometry, &saved_size)) {
        log_write(pnl_log, ERR_WARNING,
                  QStringLiteral("Setting error: the saved window geometry does not fit the screen; "
                                 "default window layout."));
        setWindowState(Qt::WindowMaximized);
        return;
    }
    restoreGeometry(settings->window_geometry);
    // A maximised window keeps its normal size until it is shown; the dock
    // sizes of the state were saved for the maximised one, and laid into
    // the smaller size they would shrink for good.
    if (isMaximized() && saved_size.isValid()) {
        // Resizing drops the maximised state, which the window keeps.
        resize(saved_size.boundedTo(screen()->availableGeometry().size()));
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    const QByteArray initial = saveState(0);
    if (!restoreState(settings->window_state, 0))
        return;
    bool usable = !tool_bar->isFloating() || within_screens(tool_bar->geometry());
    for (QDockWidget* d : docks()) {
        if (d->isFloating() && !within_screens(d->geometry()))
            usable = false;
    }
    if (!usable) {
        log_write(pnl_log, ERR_WARNING,
                  QStringLiteral("Setting error: the saved window state does not fit the screen; "
                                 "docks in their initial areas."));
        restoreState(initial, 0);
    }
    // A floating dock shown before its window would open behind it.
    QTimer::singleShot(0, this, [this]() {
        for (QDockWidget* d : docks()) {
            if (d->isFloating() && d->isVisible())
                d->raise();
        }
    });
}

QList<QDockWidget*> MainWindow::docks() const
{
    return {dck_audioin, dck_wav, dck_generator, dck_trigger, dck_control, dck_option, dck_func_1, dck_func_2, dck_log};
}

bool MainWindow::framed() const
{
    // A maximised window's frame may be a title bar alone.
    return isVisible() && !(frameGeometry().size() - geometry().size()).isNull();
}

QRect MainWindow::screen_room() const
{
    QRect room = screen()->availableGeometry();
    QSize frame = frameGeometry().size() - geometry().size();
    if (!framed()) {
        // Not framed yet: allow for a window manager's title bar and border.
        const int border = 4;
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    room.setSize(room.size() - frame);
    return room;
}

bool MainWindow::tabify_one(QDockWidget* shown, bool too_high)
{
    const QList<Qt::DockWidgetArea> tall = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea,
                                            Qt::BottomDockWidgetArea};
    const QList<Qt::DockWidgetArea> wide = {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea, Qt::LeftDockWidgetArea,
                                            Qt::RightDockWidgetArea};
    for (Qt::DockWidgetArea area : too_high ? tall : wide) {
        // The first dock of each group of the area, tab groups counted once.
        QList<QDockWidget*> heads;
        for (QDockWidget* d : docks()) {
            if (d->isFloating() || !d->toggleViewAction()->isChecked() || dockWidgetArea(d) != area)
                continue;
            bool grouped = false;
            for (QDockWidget* h : heads)
                grouped = grouped || tabifiedDockWidgets(h).contains(d);
            if (!grouped)
                heads << d;
        }
        // A dock the user shows moves only itself into a group.
        if (heads.size() < 2 || (shown && (!heads.contains(shown) || shown == heads.first())))
            continue;
        QDockWidget* moved = shown ? shown : heads.last();
        // The group keeps its front tab unless the user has just shown a dock.
        QDockWidget* front = moved;
        if (!shown) {
            QList<QDockWidget*> group = tabifiedDockWidgets(heads.first());
            group << heads.first();
            for (QDockWidget* d : group) {
                if (!d->visibleRegion().isEmpty())
                    front = d;
            }
        }
        tabifyDockWidget(heads.first(), moved);
        front->raise();
        return true;
    }
    return false;
}

void MainWindow::fit_to_screen(QDockWidget* shown)
{
    const QRect room = screen_room();
    for (;;) {
        layout()->activate();
        const QSize need = minimumSizeHint().expandedTo(minimumSize());
        const bool too_high = need.height() > room.height();
        if ((!too_high && need.width() <= room.width()) || !tabify_one(shown, too_high))
            break;
    }
    QRect g = geometry();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Grown past the screen by its minimum before the docks were
        // grouped: back to the screen's room. Until it is framed, the frame
        // is a guess and the window manager gives a maximised window its
        // size: shrunk to the guess, its docks would be laid into a smaller
        // window and the log lose the difference when it grows.
        const QRect limit = framed() ? room : screen()->availableGeometry();
        if (g.width() > limit.width() || g.height() > limit.height())
            setGeometry(room);
        return;
    }
    g.setSize(g.size().boundedTo(room.size()));
    if (!room.contains(g))
        g.moveTopLeft(QPoint(qBound(room.left(), g.left(), room.right() - g.width() + 1),
                             qBound(room.top(), g.top(), room.bottom() - g.height() + 1)));
    if (g != geometry())
        setGeometry(g);
}

MainWindow::DockSizes MainWindow::dock_sizes() const
{
    DockSizes sizes;
    for (QDockWidget* d : docks()) {
        if (d->isFloating() || !d->isVisible())
            continue;
        const Qt::DockWidgetArea area = dockWidgetArea(d);
        const bool across = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
        (across ? sizes.high : sizes.wide) << d;
        (across ? sizes.heights : sizes.widths) << (across ? d->height() : d->width());
    }
    return sizes;
}

void MainWindow::resize_docks(const DockSizes& sizes)
{
    resizeDocks(sizes.high, sizes.heights, Qt::Vertical);
    resizeDocks(sizes.wide, sizes.widths, Qt::Horizontal);
}

void MainWindow::dock_LocationChanged(Qt::DockWidgetArea area)
{
    QDockWidget* dock = qobject_cast<QDockWidget*>(sender());
    if (!dock)
        return;
    QDockWidget::DockWidgetFeatures f = dock->features();
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
        f |= QDockWidget::DockWidgetVerticalTitleBar;
    else
        f &= ~QDockWidget::DockWidgetFeatures(QDockWidget::DockWidgetVerticalTitleBar);
    dock->setFeatures(f);
}

void MainWindow::setup_power_keys()
{
    for (QAbstractButton* power : {pnl_audioin->btn_power, pnl_generator->btn_power}) {
        QShortcut* key = new QShortcut(power->shortcut(), this);
        connect(key, &QShortcut::activated, power, &QAbstractButton::click);
        (power == pnl_audioin->btn_power ? key_in_power : key_out_power) = key;
    }
    keep_power_key(dck_audioin);
    keep_power_key(dck_generator);
}

void MainWindow::keep_power_key(QDockWidget* dock)
{
    if (dock != dck_audioin && dock != dck_generator)
        return;
    // A button's key works only within its own window: while its dock
    // floats, the main window holds the key (it also works from the floating
    // dock), and the button none, so the two never make it ambiguous.
    QAbstractButton* power = dock == dck_audioin ? pnl_audioin->btn_power : pnl_generator->btn_power;
    QShortcut* key = dock == dck_audioin ? key_in_power : key_out_power;
    if (!key)
        return;
    key->setEnabled(dock->isFloating());
    power->setShortcut(dock->isFloating() ? QKeySequence() : key->key());
}

void MainWindow::dock_topLevelChanged(bool topLevel)
{
    QDockWidget* dock = qobject_cast<QDockWidget*>(sender());
    if (dock)
        keep_power_key(dock);
    if (!dock || !topLevel)
        return;
    dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFeatures(QDockWidget::DockWidgetVerticalTitleBar));
}

void MainWindow::act_dockview_toggled(bool visible)
{
    QAction* action = qobject_cast<QAction*>(sender());
    QDockWidget* dock = action ? qobject_cast<QDockWidget*>(action->parentWidget()) : nullptr;
    if (!dock)
        return;
    const DockSizes before = dock_sizes();
    // As the dock's own handler does: shown, or closed as its close button does.
    if (visible == dock->isHidden()) {
        if (visible)
            dock->show();
        else
            dock->close();
    }
    if (!visible)
        return;
    // A dock shown beside the others, not in a tab group (its group was
    // left by a drag), may push the window past the screen. Laid out beside
    // them first, it squeezes the other docks; grouped, it gives their
    // sizes back.
    if (isVisible()) {
        QTimer::singleShot(0, this, [this, dock, before]() {
            if (dock->isFloating() || !tabifiedDockWidgets(dock).isEmpty())
                return;
            fit_to_screen(dock);
            if (!tabifiedDockWidgets(dock).isEmpty())
                resize_docks(before);
        });
    }
    QTimer::singleShot(1, dock, SLOT(raise()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    stop(false, false, false, false, false);
    settings->window_geometry = saveGeometry();
    settings->window_state = saveState(0);
    settings->uart_view_state = dlg_uart->isVisible() ? 1 : 0;
    settings->save();
    QMainWindow::closeEvent(event);
}
