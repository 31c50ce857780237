/*
 * Checks that OptionPanel's buttons show the colours held in the fixture's settings, that each
 * colour button opens exactly one colour dialog seeded with the current colour, and that picks,
 * radio clicks and spin steps commit into settings. init loads known colours before each test,
 * make_panel builds and shows the panel, and the tests snapshot the saved settings lines before
 * and after an action so that changed_keys can show that only the intended key moved. A QSignalSpy
 * on changed counts commits: a cancelled dialog, or a click on the radio button that is already
 * checked, must emit nothing.
 */
#include "scope/optionpanel.h"

#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/paneltest.h"
#include "tests/soundtestmain.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using karvelith_test::changed_keys;
using karvelith_test::saved_lines;

namespace {

// Maps the short names used in the data rows (back, I, N, W, C, grid, ch1, ch2) to the panel's
// colour buttons through a table of pointers to members. A name not in the table yields nullptr.
QPushButton* button(OptionPanel* panel, const QString& name)
{
    const std::pair<const char*, QPushButton * OptionPanel::*> buttons[] = {
        {"back", &OptionPanel::btn_display_color_back},   {"I", &OptionPanel::btn_display_color_info},
        {"N", &OptionPanel::btn_display_color_notice},    {"W", &OptionPanel::btn_display_color_warning},
        {"C", &OptionPanel::btn_display_color_critical},  {"grid", &OptionPanel::btn_display_pen_grid_color},
        {"ch1", &OptionPanel::btn_display_pen_ch1_color}, {"ch2", &OptionPanel::btn_display_pen_ch2_color},
    };
    for (const auto& b : buttons)
        if (name == QLatin1String(b.first))
            return panel->*b.second;
    return nullptr;
}

// Collects the style sheets of the four message colour buttons in I, N, W, C order. color_dialogs
// relies on this order when it patches its expected list by index.
QStringList text_button_styles(OptionPanel* panel)
{
    QStringList styles;
    for (const char* name : {"I", "N", "W", "C"})
        styles << button(panel, name)->styleSheet();
    return styles;
}

}  // namespace

class TestOptionPanel : public QObject, public karvelith_test::CommittingPanelFixture<OptionPanel>
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void button_styles_after_construction();
    void first_commit_keeps_colours_and_the_grid_style();
    void color_dialogs_data();
    void color_dialogs();
    void lines_or_points_data();
    void lines_or_points();
    void look();

private:
    OptionPanel* make_panel();
    QList<karvelith_test::SeenDialog> click_color(const QString& name, const QColor& pick, bool accept);
};

// Gives every colour a distinct value, with alpha on the grid and channel 1 pens, so that each
// button's style sheet can be told apart. The channel 1 width of 3 is checked on the spin box and
// again in the committed pen.
void TestOptionPanel::init()
{
    make_record();
    settings->display_back = QColor(0x10, 0x20, 0x30);
    settings->text_info = QColor(0xa1, 0xa2, 0xa3);
    settings->text_notice = QColor(0x01, 0xb2, 0x03);
    settings->text_warning = QColor(0xf1, 0xf2, 0x04);
    settings->text_critical = QColor(0xf5, 0x06, 0x07);
    settings->display_grid.setColor(QColor(150, 255, 150, 80));
    settings->samples_ch1.setColor(QColor(1, 2, 255, 200));
    settings->samples_ch1.setWidth(3);
    settings->samples_ch2.setColor(QColor(255, 3, 4, 255));
}

void TestOptionPanel::cleanup()
{
    release();
}

// Shown: the colour buttons open their dialogs over it.
OptionPanel* TestOptionPanel::make_panel()
{
    CommittingPanelFixture::make_panel();
    panel->show();
    // If the window is never exposed, the nullptr makes the caller's QVERIFY(make_panel()) fail.
    if (!QTest::qWaitForWindowExposed(panel.get()))
        return nullptr;
    return panel.get();
}

// Clicks the colour button and takes the colour in its dialog, or cancels
// it; what the dialog showed.
QList<karvelith_test::SeenDialog> TestOptionPanel::click_color(const QString& name, const QColor& pick, bool accept)
{
    // Set up before the click so that it is in place for the dialog the click opens. Its seen list
    // records each dialog it met.
    karvelith_test::ModalDriver modal;
    if (accept)
        modal.pick(pick);
    QTest::mouseClick(button(panel.get(), name), Qt::LeftButton);
    return modal.seen;
}

void TestOptionPanel::button_styles_after_construction()
{
    QVERIFY(make_panel());
    // The background button shows the background colour with the info colour as its text, #102030
    // and #a1a2a3 from init. Each message button keeps that background and uses its own colour.
    QCOMPARE(panel->btn_display_color_back->styleSheet(), QStringLiteral("background:#102030;color:#a1a2a3;"));
    QCOMPARE(text_button_styles(panel.get()),
             QStringList({"background:#102030;color:#a1a2a3;", "background:#102030;color:#01b203;",
                          "background:#102030;color:#f1f204;", "background:#102030;color:#f50607;"}));
    // Pen buttons use rgba so that the alpha from init shows: 80 for the grid and 200 for channel
    // 1.
    QCOMPARE(panel->btn_display_pen_grid_color->styleSheet(), QStringLiteral("background:rgba(150,255,150,80);"));
    QCOMPARE(panel->btn_display_pen_ch1_color->styleSheet(), QStringLiteral("background:rgba(1,2,255,200);"));
    QCOMPARE(panel->btn_display_pen_ch2_color->styleSheet(), QStringLiteral("background:rgba(255,3,4,255);"));
    QCOMPARE(panel->spn_display_pen_ch1_width->value(), 3);
    // The critical button's font follows settings->font by family, pixel size and weight.
    const QFont font = panel->btn_display_color_critical->font();
    QCOMPARE(font.family(), settings->font.family());
    QCOMPARE(font.pixelSize(), settings->font.pixelSize());
    QCOMPARE(font.weight(), settings->font.weight());
}

void TestOptionPanel::first_commit_keeps_colours_and_the_grid_style()
{
    // Non-solid styles are set before construction to show which pen styles survive the first
    // commit.
    settings->display_grid.setStyle(Qt::DashDotLine);
    settings->samples_ch1.setStyle(Qt::DotLine);
    // Taken before the panel exists, so changed_keys reports everything the panel's first commit
    // rewrites.
    const QStringList before = saved_lines(*settings, dir.filePath("before.cfg"));
    QVERIFY(make_panel());
    QSignalSpy spy(panel.get(), &OptionPanel::changed);

    // One step of the time-divisions spin box makes a single commit, landing on 11.
    panel->spn_display_t_divs->stepBy(1);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(settings->display_t_divs, 11);
    // Every colour comes back from its button as loaded; only the channel pen
    // loses its dotted line.
    QCOMPARE(settings->samples_ch1.style(), Qt::SolidLine);
    QCOMPARE(settings->display_grid.style(), Qt::DashDotLine);
    const QStringList after = saved_lines(*settings, dir.filePath("after.cfg"));
    // Only the stepped key and the channel 1 pen, whose style became solid, differ from the
    // snapshot.
    QCOMPARE(changed_keys(before, after), QStringList({"OPT-display-t-divs", "OPT-samples-ch1"}));
}

void TestOptionPanel::color_dialogs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QColor>("pick");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QColor>("initial");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QString>("style");  // the button's style sheet afterwards
    QTest::addColumn<QString>("key");    // the one saved setting a pick changes

    // Every row uses one pick with alpha 80. The text and background styles show it as #334455
    // without alpha, while the pen buttons show rgba(51,68,85,80), since 0x33, 0x44 and 0x55 are
    // 51, 68 and 85.
    const QColor pick(0x33, 0x44, 0x55, 80);
    QTest::newRow("background") << "back" << true << pick << "Background color" << QColor(0x10, 0x20, 0x30) << false
                                << "background:#334455;color:#a1a2a3;"
                                << "OPT-display-back";
    // Cancelled rows still name a key, but color_dialogs expects no changed keys when accept is
    // false.
    QTest::newRow("background cancelled") << "back" << false << pick << "Background color" << QColor(0x10, 0x20, 0x30)
                                          << false << "background:#102030;color:#a1a2a3;"
                                          << "OPT-display-back";
    QTest::newRow("info") << "I" << true << pick << "Info color" << QColor(0xa1, 0xa2, 0xa3) << false
                          << "background:#102030;color:#334455;"
                          << "OPT-text-info";
    QTest::newRow("notice") << "N" << true << pick << "Notice color" << QColor(0x01, 0xb2, 0x03) << false
                            << "background:#102030;color:#334455;"
                            << "OPT-text-notice";
    QTest::newRow("warning cancelled") << "W" << false << pick << "Warning color" << QColor(0xf1, 0xf2, 0x04) << false
                                       << "background:#102030;color:#f1f204;"
                                       << "OPT-text-warning";
    // The critical button's dialog is titled Error color.
    QTest::newRow("critical") << "C" << true << pick << "Error color" << QColor(0xf5, 0x06, 0x07) << false
                              << "background:#102030;color:#334455;"
                              << "OPT-text-critical";
    // Only the grid and channel pens open their dialogs with alpha enabled.
    QTest::newRow("grid with alpha 80") << "grid" << true << pick << "Grid color" << QColor(150, 255, 150, 80) << true
                                        << "background:rgba(51,68,85,80);"
                                        << "OPT-display-grid";
    QTest::newRow("grid cancelled") << "grid" << false << pick << "Grid color" << QColor(150, 255, 150, 80) << true
                                    << "background:rgba(150,255,150,80);"
                                    << "OPT-display-grid";
    QTest::newRow("channel 1") << "ch1" << true << pick << "Channel 1 color" << QColor(1, 2, 255, 200) << true
                               << "background:rgba(51,68,85,80);"
                               << "OPT-samples-ch1";
    QTest::newRow("channel 2") << "ch2" << true << pick << "Channel 2 color" << QColor(255, 3, 4, 255) << true
                               << "background:rgba(51,68,85,80);"
                               << "OPT-samples-ch2";
}

void TestOptionPanel::color_dialogs()
{
    QFETCH(QString, name);
    QFETCH(bool, accept);
    QFETCH(QColor, pick);
    QFETCH(QString, title);
    QFETCH(QColor, initial);
    QFETCH(bool, alpha);
    QFETCH(QString, style);
    QFETCH(QString, key);
    QVERIFY(make_panel());
    // Both snapshots are taken after construction, so only the click's effect is compared.
    const QStringList text_styles = text_button_styles(panel.get());
    const QStringList before = saved_lines(*settings, dir.filePath("before.cfg"));
    QSignalSpy spy(panel.get(), &OptionPanel::changed);

    const QList<karvelith_test::SeenDialog> seen = click_color(name, pick, accept);
    // A click opens exactly one colour dialog, seeded with the colour from init.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].kind, QStringLiteral("color"));
    QCOMPARE(seen[0].title, title);
    QCOMPARE(seen[0].color, initial);
    QCOMPARE(seen[0].alpha, alpha);
    QCOMPARE(button(panel.get(), name)->styleSheet(), style);
    // A cancelled dialog must not commit.
    QCOMPARE(spy.size(), accept ? 1 : 0);

    // The message buttons show their own colours, on the new background if any.
    const QStringList letters{"I", "N", "W", "C"};
    QStringList texts = text_styles;
    // Example: a taken background pick turns background:#102030 into background:#334455 on all
    // four message buttons. A message button's own pick replaces only its slot, found by indexOf
    // in I, N, W, C order.
    if (name == "back" && accept)
        texts.replaceInStrings("#102030", "#334455");
    else if (letters.contains(name))
        texts[letters.indexOf(name)] = style;
    QCOMPARE(text_button_styles(panel.get()), texts);
    // The commit changes the picked colour and nothing else.
    const QStringList after = saved_lines(*settings, dir.filePath("after.cfg"));
    QCOMPARE(changed_keys(before, after), accept ? QStringList{key} : QStringList());
    // The grid keeps DashLine whether the dialog is taken or cancelled; only its colour follows
    // the pick.
    if (name == "grid") {
        QCOMPARE(settings->display_grid.color(), accept ? pick : initial);
        QCOMPARE(settings->display_grid.style(), Qt::DashLine);
    }
    // A taken channel 1 pick is committed as a whole pen: the new colour, width 3 from init, a
    // solid line, a square cap and a bevel join.
    if (name == "ch1" && accept)
        QCOMPARE(settings->samples_ch1, QPen(QBrush(pick), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

void TestOptionPanel::lines_or_points_data()
{
    QTest::addColumn<int>("stroke");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("committed");

    // A stroke of 1 checks lines and 0 checks points. changes is the expected count of changed
    // signals, and committed is samples_stroke after the click.
    QTest::newRow("lines to points") << 1 << "POINTS" << 1 << 0;
    QTest::newRow("points to lines") << 0 << "LINES" << 1 << 1;
    // Clicking the button that is already checked emits nothing and leaves the value at 1.
    QTest::newRow("lines again") << 1 << "LINES" << 0 << 1;
}

void TestOptionPanel::lines_or_points()
{
    QFETCH(int, stroke);
    QFETCH(QString, click);
    QFETCH(int, changes);
    QFETCH(int, committed);
    settings->samples_stroke = stroke;
    QVERIFY(make_panel());
    // The radio buttons start out from settings->samples_stroke.
    QCOMPARE(panel->rdb_samples_lines->isChecked(), stroke == 1);
    QCOMPARE(panel->rdb_samples_points->isChecked(), stroke == 0);
    QSignalSpy spy(panel.get(), &OptionPanel::changed);

    QTest::mouseClick(click == "LINES" ? panel->rdb_samples_lines : panel->rdb_samples_points, Qt::LeftButton);
    QCOMPARE(spy.size(), changes);
    QCOMPARE(settings->samples_stroke, committed);
    // The two buttons stay exclusive: exactly one of them is checked.
    QVERIFY(panel->rdb_samples_lines->isChecked() != panel->rdb_samples_points->isChecked());
}

void TestOptionPanel::look()
{
    QVERIFY(make_panel());
    karvelith_test::check_panel_look(panel.get(), QSize(230, 420), QStringLiteral("optionpanel"));
}

KARVELITH_SOUND_TEST_MAIN(TestOptionPanel)
#include "tst_optionpanel.moc"
