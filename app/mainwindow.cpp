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

#include <QAction>
#include <QAudioInput>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QDockWidget>
#include <QIcon>
#include <QPushButton>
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

} // namespace

// One row of the dock table. The object names are part of every saved window
// state: a layout restores only while they stay as they are.
struct MainWindow::DockRow
{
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
    : QMainWindow(parent), settings(nullptr), mic(nullptr), ar(nullptr), out(nullptr), ag(nullptr),
      starting(false), start_again(false), start_mic(nullptr), start_out(nullptr)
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
        restoreGeometry(settings->window_geometry);
        restoreState(settings->window_state, 0);
        if (settings->uart_view_state != 0)
            QTimer::singleShot(0, btn_uart, SLOT(toggle()));
    } else {
        default_layout();
    }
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
    for (QDockWidget* d : { dck_audioin, dck_wav, dck_generator, dck_trigger, dck_control, dck_option,
                            dck_func_1, dck_func_2 })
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

    tool_bar = new QToolBar(tr("TOOLS"), this);
    tool_bar->setFloatable(true);
    tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool_bar->setObjectName(QStringLiteral("tool_bar"));
    tool_bar->setStyleSheet(QStringLiteral("font-weight:bold;"));
    addToolBar(Qt::TopToolBarArea, tool_bar);

    pnl_display = new DisplayPanel(settings, pnl_log, ar, this);
    pnl_display->setObjectName(QStringLiteral("pnl_display"));
    connect(pnl_display, &DisplayPanel::edge_changed, this, &MainWindow::pnl_display_edge_changed);
    setCentralWidget(pnl_display);

    const Qt::DockWidgetAreas top_bottom = Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea;
    const Qt::DockWidgetAreas left_right = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    const QSizePolicy device_policy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    pnl_audioin = new AudioInPanel(settings, pnl_log, this);
    pnl_audioin->setSizePolicy(device_policy);
    connect(pnl_audioin, &AudioInPanel::changed, this, &MainWindow::pnl_audioin_changed);
    connect(pnl_audioin->btn_power, &QPushButton::toggled, this, &MainWindow::pnl_audioin_power_toggled);
    dck_audioin = add_dock(pnl_audioin,
        { " IN ", "dck_audioin", "pnl_audioin", top_bottom, features_four, Qt::TopDockWidgetArea,
          ":/res/karvelith-g.png", QT_TR_NOOP("Audio Input"),
          QT_TR_NOOP("Show / Hide the Audio Input ('MIC' or 'LINE-IN') control panel.") });

    pnl_wav = new WavPanel(settings, pnl_log, ar, this);
    pnl_wav->setSizePolicy(device_policy);
    connect(pnl_wav->btn_play, &QPushButton::toggled, this, &MainWindow::pnl_wav_play_toggled);
    connect(pnl_wav->btn_rec, &QPushButton::toggled, this, &MainWindow::pnl_wav_rec_toggled);
    dck_wav = add_dock(pnl_wav,
        { "WAV", "dck_wav", "pnl_wav", top_bottom, features_four, Qt::TopDockWidgetArea,
          ":/res/karvelith-r.png", QT_TR_NOOP("WAV player / recorder"),
          QT_TR_NOOP("Show / Hide the WAV control panel.") });

    pnl_generator = new GeneratorPanel(settings, pnl_log, this);
    pnl_generator->setSizePolicy(device_policy);
    connect(pnl_generator->btn_power, &QPushButton::toggled, this, &MainWindow::pnl_gen_power_toggled);
    connect(pnl_generator, &GeneratorPanel::changed, this, &MainWindow::pnl_gen_changed);
    dck_generator = add_dock(pnl_generator,
        { "OUT", "dck_generator", "pnl_generator", top_bottom, features_four, Qt::TopDockWidgetArea,
          ":/res/karvelith-y.png", QT_TR_NOOP("Audio Output"),
          QT_TR_NOOP("Show / Hide the Audio Output control panel.<br>Output is used for function generation.") });
    tool_bar->addSeparator();

    pnl_trigger = new TriggerPanel(settings, pnl_log, ar, this);
    connect(pnl_trigger, &TriggerPanel::changed, this, &MainWindow::pnl_trigger_changed);
    dck_trigger = add_dock(pnl_trigger,
        { "SET", "dck_trigger", "pnl_trigger", left_right, features_three, Qt::LeftDockWidgetArea,
          ":/res/karvelith-b.png", QT_TR_NOOP("Operation Settings"),
          QT_TR_NOOP("Show / Hide the Display / Trigger Mode Settings toolbox.") });

    pnl_control = new ControlPanel(settings, pnl_log, this);
    connect(pnl_control, &ControlPanel::changed, this, &MainWindow::pnl_control_changed);
    dck_control = add_dock(pnl_control,
        { "CTR", "dck_control", "pnl_control", left_right, features_three, Qt::RightDockWidgetArea,
          ":/res/karvelith-b.png", QT_TR_NOOP("Horizontal / Vertical Controls"),
          QT_TR_NOOP("Show / Hide the Horizontal / Vertical controls toolbox.") });

    pnl_option = new OptionPanel(settings, pnl_log, this);
    connect(pnl_option, &OptionPanel::changed, this, &MainWindow::pnl_option_changed);
    dck_option = add_dock(pnl_option,
        { "OPT", "dck_option", "pnl_option", left_right, features_three, Qt::RightDockWidgetArea,
          ":/res/karvelith-b.png", QT_TR_NOOP("Display Options"),
          QT_TR_NOOP("Show / Hide the Options toolbox.") });
    tool_bar->addSeparator();

    pnl_func_1 = new FunctionPanel(1, settings, pnl_log, ag, this);
    connect(pnl_func_1->btn_generate, &QPushButton::clicked, this, &MainWindow::pnl_func_generate);
    dck_func_1 = add_dock(pnl_func_1,
        { "FG1", "dck_func_1", "pnl_func_1", left_right, features_three, Qt::RightDockWidgetArea,
          ":/res/karvelith-b.png", QT_TR_NOOP("Function Generator 1"),
          QT_TR_NOOP("Show / Hide the Function Generator 1 toolbox.") });

    pnl_func_2 = new FunctionPanel(2, settings, pnl_log, ag, this);
    connect(pnl_func_2->btn_generate, &QPushButton::clicked, this, &MainWindow::pnl_func_generate);
    dck_func_2 = add_dock(pnl_func_2,
        { "FG2", "dck_func_2", "pnl_func_2", left_right, features_three, Qt::RightDockWidgetArea,
          ":/res/karvelith-b.png", QT_TR_NOOP("Function Generator 2"),
          QT_TR_NOOP("Show / Hide the Function Generator 2 toobox.") });
    tool_bar->addSeparator();

    dlg_uart = new UartDialog(settings, pnl_log, ar->uart_rx, ag->uart_tx, this);
    connect(dlg_uart, &UartDialog::changed, this, &MainWindow::dlg_uart_changed);
    connect(dlg_uart->btn_rx_power, &QPushButton::toggled, this, &MainWindow::dlg_uart_rx_power_toggled);
    connect(dlg_uart->btn_rx_rec, &QPushButton::toggled, this, &MainWindow::dlg_uart_rx_rec_toggled);
    btn_uart = new QToolButton(this);
    btn_uart->setText(QStringLiteral("UART"));
    set_tool_tip(btn_uart, tr("UART Tester"),
                 tr("Show / Hide the <u>U</u>niversal <u>a</u>synchronous <u>r</u>eceiver-<u>t</u>ransmitter tester dialog."));
    btn_uart->setCheckable(true);
    btn_uart->setFixedWidth(50);
    tool_bar->addWidget(btn_uart);
    connect(btn_uart, &QToolButton::toggled, dlg_uart, &UartDialog::setVisible);
    connect(dlg_uart, &UartDialog::visible_changed, btn_uart, &QToolButton::setChecked);
    tool_bar->addSeparator();

    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::West);
    setTabPosition(Qt::RightDockWidgetArea, QTabWidget::East);
    setTabPosition(Qt::TopDockWidgetArea, QTabWidget::North);
    setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::North);

    struct GaugeSpec {
        QAction** action;
        const char* icon;
        const char* tip_title;
        const char* tip_text;
        void (DisplayPanel::*slot)(bool);
    };
    const GaugeSpec gauges[] = {
        { &act_gauge_t, ":/res/gauge_t.png", QT_TR_NOOP("Time gauge"),
          QT_TR_NOOP("Show / Hide the Time Gauge tool controls."), &DisplayPanel::gauge_t },
        { &act_gauge_v, ":/res/gauge_v.png", QT_TR_NOOP("Voltage gauge"),
          QT_TR_NOOP("Show / Hide the Voltage Gauge tool controls."), &DisplayPanel::gauge_v },
        { &act_gauge_f, ":/res/gauge_f.png", QT_TR_NOOP("Frequency gauge"),
          QT_TR_NOOP("Show / Hide the Frequency Gauge tool controls."), &DisplayPanel::gauge_f },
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
    dck_log = add_dock(pnl_log,
        { "MSG", "dck_log", "pnl_log", Qt::AllDockWidgetAreas, features_four, Qt::BottomDockWidgetArea,
          ":/res/karvelith-b.png", QT_TR_NOOP("App Messages"), QT_TR_NOOP("Show / Hide the app messages log.") });

    act_save = tool_bar->addAction(QIcon(QStringLiteral(":/res/save.png")), tr("Save"));
    connect(act_save, &QAction::triggered, this, &MainWindow::save);
    set_tool_tip(act_save, tr("Save"), tr("Save stored data along with current settings and display snapshot."));

    act_about = tool_bar->addAction(QIcon(QStringLiteral(":/res/about.png")), tr("About"));
    connect(act_about, &QAction::triggered, this, &MainWindow::about);
    set_tool_tip(act_about, tr("About"), tr("Show informations about this software."));

    setWindowIcon(QIcon(QStringLiteral(":/res/karvelith.png")));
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
    connect(dock, &QDockWidget::dockLocationChanged, this, &MainWindow::dock_LocationChanged);
    connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::dock_topLevelChanged);
    addDockWidget(row.area, dock);

    QAction* view = dock->toggleViewAction();
    set_tool_tip(view, tr(row.tip_title), tr(row.tip_text));
    // The user's click, not toggled(): that also fires when the window is
    // shown or a layout is restored, and would raise every dock in turn.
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

void MainWindow::dock_topLevelChanged(bool topLevel)
{
    QDockWidget* dock = qobject_cast<QDockWidget*>(sender());
    if (!dock || !topLevel)
        return;
    dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFeatures(QDockWidget::DockWidgetVerticalTitleBar));
}

void MainWindow::act_dockview_toggled(bool visible)
{
    QAction* action = qobject_cast<QAction*>(sender());
    if (!visible || !action || !action->parentWidget())
        return;
    QTimer::singleShot(1, action->parentWidget(), SLOT(raise()));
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
