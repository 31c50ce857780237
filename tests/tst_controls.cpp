/*
 * Tests the shared control helpers. Log10Slider maps values 0 to 10000 onto 38 inner positions: 0
 * to 9 one by one, then tens, hundreds and thousands, then 10000. Its tests cover that mapping,
 * when it emits `valueChanged` and how it paints ticks. ResetButton tests cover how it returns a
 * slider to its reset value, including values outside the slider's range. Further tests cover the
 * HTML tool tip text, combo box lookup by item data and the layout helpers `reset_pair`,
 * `add_group_title` and `add_group_spacer`. `emitted()` turns a spy's recorded first arguments
 * into a list, so a test compares the whole sequence of values at once.
 */
#include "core/controls.h"
#include "core/log10slider.h"
#include "core/resetbutton.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

namespace {

// Each spy entry holds the arguments of one emission; only the first, the int value, is kept.
QList<int> emitted(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& args : spy)
        values << args.at(0).toInt();
    return values;
}

}  // namespace

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void decade_mapping_data();
    void decade_mapping();
    void every_position_maps_back();
    void value_between_steps();
    void top_of_the_scale();
    void same_value_and_reset_flag();
    void range_keeps_top_position();
    void ticks();
    void reset_button_data();
    void reset_button();
    void reset_value_past_the_slider_data();
    void reset_value_past_the_slider();
    void reset_button_on_log10_slider();
    void reset_button_look_and_parent();
    void tool_tips();
    void tool_tip_table();
    void combo_items_by_data();
    void reset_pair_row();
    void group_title_and_spacer();
};

// Values between steps map to the step below: 15 goes to 10, 150 to 19 (the position of 100), 999
// to 27 (the position of 900). Negative values pass through unchanged (-3 gives -3), and anything
// from 10000 up gives 37.
void TestControls::decade_mapping_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");

    const int table[][2] = {{-3, -3},   {0, 0},     {9, 9},     {10, 10},    {15, 10},
                            {90, 18},   {99, 18},   {100, 19},  {150, 19},   {999, 27},
                            {1000, 28}, {9000, 36}, {9999, 36}, {10000, 37}, {20000, 37}};
    for (const auto& row : table)
        QTest::newRow(qPrintable(QString::number(row[0]))) << row[0] << row[1];
}

void TestControls::decade_mapping()
{
    QFETCH(int, value);
    QFETCH(int, position);
    QCOMPARE(Log10Slider::value_to_position(value), position);
}

void TestControls::every_position_maps_back()
{
    const QList<int> expected = {0,   1,   2,    3,    4,    5,    6,    7,    8,    9,    10,   20,   30,
                                 40,  50,  60,   70,   80,   90,   100,  200,  300,  400,  500,  600,  700,
                                 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
    // All 38 positions, 0 to 37, map to a value and back to the same position. Past the end,
    // position 40 still gives 10000.
    for (int p = 0; p < expected.size(); ++p) {
        QCOMPARE(Log10Slider::position_to_value(p), expected[p]);
        QCOMPARE(Log10Slider::value_to_position(expected[p]), p);
    }
    QCOMPARE(Log10Slider::position_to_value(40), 10000);
}

void TestControls::value_between_steps()
{
    Log10Slider s(nullptr);
    s.setRange(0, 10000);
    QSignalSpy spy(&s, SIGNAL(valueChanged(int)));
    // Setting a value from code stores it exactly (150) but moves the inner slider to the step
    // below (19) and emits nothing.
    s.setValue(150);
    QCOMPARE(s.slider->value(), 19);
    QCOMPARE(s.value(), 150);
    QVERIFY(spy.isEmpty());

    // The user steps one position right.
    s.slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A user step from position 19 goes to 20, so the emitted value is the step value 200, not 150
    // plus a step.
    QCOMPARE(emitted(spy), QList<int>{200});
    QCOMPARE(s.value(), 200);
}

void TestControls::top_of_the_scale()
{
    Log10Slider s(nullptr);
    s.setRange(0, 10000);
    QSignalSpy spy(&s, SIGNAL(valueChanged(int)));
    // A value above the top (20000) is kept as the value while the inner slider stays at 37.
    s.setValue(20000);
    QCOMPARE(s.slider->value(), 37);
    QCOMPARE(s.value(), 20000);
    s.setValue(10000);
    QCOMPARE(s.slider->value(), 37);
    QCOMPARE(s.value(), 10000);
    QVERIFY(spy.isEmpty());

    s.setValue(9000);
    // Going to the maximum from 9000 is a user move, so it emits the top value 10000 once.
    s.slider->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(emitted(spy), QList<int>{10000});
    QCOMPARE(s.slider->maximum(), 37);
}

// Without the flag, `setValue` emits nothing, even when the value changes (40 to 5000 below). With
// the flag `true` it emits even an unchanged value (300 again). Inner positions follow the
// mapping: 300 is 21 and 40 is 13.
void TestControls::same_value_and_reset_flag()
{
    Log10Slider s(nullptr);
    s.setRange(0, 10000);
    s.setValue(300);
    QSignalSpy spy(&s, SIGNAL(valueChanged(int)));
    QSignalSpy inner(s.slider, SIGNAL(valueChanged(int)));
    s.setValue(300);
    QVERIFY(spy.isEmpty());
    s.setValue(300, true);
    QCOMPARE(emitted(spy), QList<int>{300});
    QCOMPARE(s.slider->value(), 21);
    s.setValue(40, true);
    QCOMPARE(emitted(spy), (QList<int>{300, 40}));
    QCOMPARE(s.slider->value(), 13);
    // Moving from code reaches nobody: not the panel, not the inner slider's listeners.
    QVERIFY(inner.isEmpty());

    // Invocable by name with the value alone, as panels mirror spin boxes.
    QVERIFY(QMetaObject::invokeMethod(&s, "setValue", Q_ARG(int, 5000)));
    QCOMPARE(s.value(), 5000);
    QCOMPARE(emitted(spy).size(), 2);
}

void TestControls::range_keeps_top_position()
{
    Log10Slider s(nullptr);
    QSignalSpy spy(&s, SIGNAL(valueChanged(int)));
    // A minimum of 1 maps to inner position 1. The top stays at 37, the position of 10000.
    s.setRange(1, 10000);
    QCOMPARE(s.slider->minimum(), 1);
    QCOMPARE(s.slider->maximum(), 37);
    QVERIFY(spy.isEmpty());  // the clamp to position 1 is no user move
    s.slider->triggerAction(QAbstractSlider::SliderToMinimum);
    // Already at the bottom, neither action moves the inner slider below position 1.
    s.slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(s.slider->value(), 1);
    s.setValue(3000);
    s.slider->triggerAction(QAbstractSlider::SliderToMinimum);
    // From 3000, a user move to the minimum emits 1, the lowest value allowed, not 0.
    QCOMPARE(emitted(spy).last(), 1);
}

void TestControls::ticks()
{
    // 15 ticks in the upper half: 1, 2, 4 and 8 per quarter of the width.
    Log10Slider s(nullptr);
    // With the inner slider hidden and the background filled white, the only dark pixels are the
    // ticks Log10Slider paints itself.
    s.slider->hide();
    // A width of 401 makes x run from 0 to 400, so the quarters end exactly at 100, 200, 300 and
    // 400.
    s.setFixedSize(401, 20);
    s.setAutoFillBackground(true);
    QPalette palette = s.palette();
    palette.setColor(QPalette::Window, Qt::white);
    s.setPalette(palette);
    const QImage image = s.grab().toImage();

    QList<int> columns;
    // Dark columns are read on row 2, near the top, where only ticks are drawn.
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, 2)) < 128)
            columns << x;
    const QList<int> expected = {100, 150, 200, 225, 250, 275, 300, 312, 325, 337, 350, 362, 375, 387, 400};
    QCOMPARE(columns, expected);
    for (int x : expected) {
        // Each tick is dark at row 9 and ends before row 12 of the 20 rows.
        QVERIFY(qGray(image.pixel(x, 9)) < 128);
        QVERIFY(qGray(image.pixel(x, 12)) >= 128);
    }
}

// When the bar already stands on the reset value, a click moves it one step off and back, so
// listeners still see two values (1 then 0, or -99 then -100). At the maximum the bar emits
// nothing. From elsewhere a click emits the reset value once.
void TestControls::reset_button_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("reset_value");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("already there") << 0 << 0 << QList<int>{1, 0};
    QTest::newRow("elsewhere") << 40 << 0 << QList<int>{0};
    QTest::newRow("at the maximum") << 100 << 100 << QList<int>();
    QTest::newRow("at the minimum, negative") << -100 << -100 << QList<int>{-99, -100};
}

void TestControls::reset_button()
{
    QFETCH(int, start);
    QFETCH(int, reset_value);
    QFETCH(QList<int>, expected);
    QWidget panel;
    QScrollBar* bar = new QScrollBar(Qt::Horizontal, &panel);
    bar->setRange(-100, 100);
    bar->setValue(start);
    // The button is given its slider and reset value; it takes the slider's parent as its own (see
    // `reset_button_look_and_parent`).
    ResetButton* button = new ResetButton(bar, reset_value);
    QSignalSpy spy(bar, SIGNAL(valueChanged(int)));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(emitted(spy), expected);
    QCOMPARE(bar->value(), reset_value);
}

// Slider range 1 to 100. A reset value of 0 lands on 1 and one of 500 lands on 100. When the
// slider already stands on that end, it still steps off and back, emitting 2 and then 1.
void TestControls::reset_value_past_the_slider_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("reset_value");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("lands");

    // A slider of 1 to 100 reset to 0, as the frequency's.
    QTest::newRow("below, standing at the minimum") << 1 << 0 << QList<int>{2, 1} << 1;
    QTest::newRow("below, elsewhere") << 40 << 0 << QList<int>{1} << 1;
    QTest::newRow("above, elsewhere") << 40 << 500 << QList<int>{100} << 100;
}

// The nearest end stands for a reset value past it, and the reset still
// reaches the panel.
void TestControls::reset_value_past_the_slider()
{
    QFETCH(int, start);
    QFETCH(int, reset_value);
    QFETCH(QList<int>, expected);
    QFETCH(int, lands);
    QWidget panel;
    QSlider* slider = new QSlider(Qt::Horizontal, &panel);
    slider->setRange(1, 100);
    slider->setValue(start);
    ResetButton* button = new ResetButton(slider, reset_value);
    QSignalSpy spy(slider, &QSlider::valueChanged);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(emitted(spy), expected);
    QCOMPARE(slider->value(), lands);
}

// On a decade slider a click emits the reset value once, both when it is already at 100 and when
// it starts from 7000, and leaves the inner slider at position 19.
void TestControls::reset_button_on_log10_slider()
{
    QWidget panel;
    Log10Slider* slider = new Log10Slider(&panel);
    slider->setRange(0, 10000);
    ResetButton* button = new ResetButton(slider, 100);
    QSignalSpy spy(slider, SIGNAL(valueChanged(int)));

    slider->setValue(100);
    // `click()` presses the button from code, with no mouse event.
    button->click();
    QCOMPARE(emitted(spy), QList<int>{100});
    slider->setValue(7000);
    button->click();
    QCOMPARE(emitted(spy), (QList<int>{100, 100}));
    QCOMPARE(slider->value(), 100);
    QCOMPARE(slider->slider->value(), 19);
}

// The button has no text, a 12 by 12 icon and a fixed size of 20 by 20.
void TestControls::reset_button_look_and_parent()
{
    QWidget panel;
    QSlider* slider = new QSlider(&panel);
    ResetButton* button = new ResetButton(slider, 3);
    QCOMPARE(button->parentWidget(), &panel);
    QCOMPARE(button->slider, static_cast<QAbstractSlider*>(slider));
    QCOMPARE(button->reset_value, 3);
    QVERIFY(button->text().isEmpty());
    QVERIFY(!button->icon().isNull());
    QVERIFY(!button->icon().pixmap(12, 12).isNull());
    QCOMPARE(button->minimumSize(), QSize(20, 20));
    QCOMPARE(button->maximumSize(), QSize(20, 20));
    QCOMPARE(button->iconSize(), QSize(12, 12));

    // A slider with no parent gives a button with no parent; `orphan` is declared after `lone`, so
    // it is destroyed first.
    QSlider lone;
    ResetButton orphan(&lone, 0);
    QCOMPARE(orphan.parentWidget(), static_cast<QWidget*>(nullptr));
}

void TestControls::tool_tips()
{
    QWidget widget;
    // The title goes into an `h2` heading and the body into a paragraph set to normal weight.
    set_tool_tip(&widget, "Adjust Time Range", "Adjust the display time range.");
    QCOMPARE(
        widget.toolTip(),
        QStringLiteral("<h2>Adjust Time Range</h2><p style='font-weight:normal'>Adjust the display time range.</p>"));
    QAction action(nullptr);
    // Placeholders inside the texts stay as they are.
    set_tool_tip(&action, "50%2", "%1 done");
    QCOMPARE(action.toolTip(), QStringLiteral("<h2>50%2</h2><p style='font-weight:normal'>%1 done</p>"));
}

void TestControls::tool_tip_table()
{
    QWidget a;
    QWidget b;
    // A null target in the list is skipped; the entries around it still get their tips.
    set_tool_tips({{&a, "First", "one"}, {nullptr, "None", "skipped"}, {&b, "Second", "two"}});
    QCOMPARE(a.toolTip(), QStringLiteral("<h2>First</h2><p style='font-weight:normal'>one</p>"));
    QCOMPARE(b.toolTip(), QStringLiteral("<h2>Second</h2><p style='font-weight:normal'>two</p>"));
}

// Items found by their data, the separator (no data) never; a disabled item stays listed.
void TestControls::combo_items_by_data()
{
    QComboBox combo;
    combo.addItem(QStringLiteral("8"), 8);
    combo.addItem(QStringLiteral("16"), 16);
    // The separator sits at index 2, so the item with data 0 sits at 3.
    combo.insertSeparator(combo.count());
    combo.addItem(QStringLiteral("[0]"), 0);
    QCOMPARE(find_data(&combo, 16), 1);
    QCOMPARE(find_data(&combo, 0), 3);
    QCOMPARE(find_data(&combo, 32), -1);

    select_data(&combo, 0);
    QCOMPARE(combo.currentIndex(), 3);
    select_data(&combo, 16);
    QCOMPARE(selected_data(&combo), 16);
    // Selecting data that no item has leaves no current item (-1), and `selected_data` then gives
    // 0.
    select_data(&combo, 32);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(selected_data(&combo), 0);

    // Disabling an item by its data clears only its `ItemIsEnabled` flag; the item stays in the
    // list.
    set_item_enabled(&combo, 16, false);
    QCOMPARE(combo.count(), 4);
    QVERIFY(!(combo.model()->flags(combo.model()->index(1, 0)) & Qt::ItemIsEnabled));
    set_item_enabled_at(&combo, 1, true);
    QVERIFY(combo.model()->flags(combo.model()->index(1, 0)) & Qt::ItemIsEnabled);
    set_item_enabled(&combo, 32, false);  // no such item: nothing changes
    // Index 9 is past the last item, so nothing changes.
    set_item_enabled_at(&combo, 9, false);
    QCOMPARE(combo.count(), 4);
}

void TestControls::reset_pair_row()
{
    QWidget panel;
    QScrollBar* bar = new QScrollBar(&panel);
    ResetButton* button = new ResetButton(bar, 0);
    // The row holds the bar and then the button, with no stretch and no alignment, and no parent
    // until a widget or grid takes it.
    QHBoxLayout* row = reset_pair(bar, button);
    QCOMPARE(row->parent(), static_cast<QObject*>(nullptr));
    QCOMPARE(row->count(), 2);
    QCOMPARE(row->itemAt(0)->widget(), static_cast<QWidget*>(bar));
    QCOMPARE(row->itemAt(1)->widget(), static_cast<QWidget*>(button));
    QCOMPARE(row->stretch(0), 0);
    QCOMPARE(row->stretch(1), 0);
    QCOMPARE(row->itemAt(0)->alignment(), Qt::Alignment());
    panel.setLayout(row);  // the grid of a panel takes it over the same way
}

void TestControls::group_title_and_spacer()
{
    QWidget panel;
    QGridLayout* grid = new QGridLayout(&panel);
    // The title fills row 0 across all three columns, in bold (weight 75) and centred.
    QLabel* title = add_group_title(grid, 0, 3, "DISPLAY");
    add_group_spacer(grid, 1, 3);
    grid->addWidget(new QLabel("X divs:"), 2, 0);

    QCOMPARE(title->parentWidget(), &panel);
    QCOMPARE(title->text(), QStringLiteral("DISPLAY"));
    QCOMPARE(title->font().weight(), 75);
    QCOMPARE(title->alignment(), Qt::Alignment(Qt::AlignCenter));
    int row, column, rows, columns;
    grid->getItemPosition(grid->indexOf(title), &row, &column, &rows, &columns);
    QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({0, 0, 1, 3}));

    // One spacer item fills row 1 across all three columns, so the cells at columns 0 and 2 return
    // the same item.
    QSpacerItem* spacer = grid->itemAtPosition(1, 2)->spacerItem();
    QVERIFY(spacer);
    // Its size hint asks for 10000 pixels of height, but the Maximum vertical policy lets the
    // layout shrink it.
    QCOMPARE(spacer->sizeHint(), QSize(0, 10000));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(grid->itemAtPosition(1, 0)->spacerItem(), spacer);

    // A short panel squeezes the spacer, never the controls.
    panel.resize(200, 120);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // At 120 pixels of panel height the spacer gets less than 120, leaving room for the label in
    // row 2.
    QVERIFY(spacer->geometry().height() < 120);
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
