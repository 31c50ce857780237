/*
 * Builds and runs the options page for the screen's look: division counts, background, graticule
 * and channel pens, line-or-point stroke and four message text colours. Between a pick and
 * commit(), each colour lives only in its button's style sheet, written by text_style or pen_style
 * and read back with color_from_css; spin boxes and radio buttons hold the other values. The
 * constructor creates the widgets, loads them from the settings and connects them last, so loading
 * emits nothing. After that, any edit emits changed(), and commit() copies every widget's value
 * into the settings.
 */
#include "scope/optionpanel.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/settings.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The columns hold a label, a colour button and a width spin box; titles, spacers and full-width
// rows span all three.
const int COLUMNS = 3;
// These are the style-sheet property names a colour is written under; commit() and back_color()
// read back the same names, so both sides must agree.
const QString BACKGROUND = QStringLiteral("background");
const QString COLOR = QStringLiteral("color");

// The spin box is limited to min..max inclusive.
QSpinBox* new_spin_box(QWidget* parent, int min, int max)
{
    QSpinBox* spn = new QSpinBox(parent);
    spn->setAlignment(Qt::AlignRight);
    spn->setRange(min, max);
    return spn;
}

// Colour buttons are square, as high as a button is made.
QPushButton* new_square_button(const QString& text, QWidget* parent)
{
    QPushButton* btn = new QPushButton(text, parent);
    btn->setFixedWidth(btn->height());
    return btn;
}

// A message colour shown as text on the display background.
QString text_style(const QColor& back, const QColor& text)
{
    // The background property carries the screen colour and the color property the text colour,
    // both written with the last argument false, the way text colours are read back.
    return color_to_css(back, BACKGROUND, false) + color_to_css(text, COLOR, false);
}

QString pen_style(const QColor& color)
{
    // Pens keep their colour in the background property with the last argument true, the same flag
    // make_pen reads with.
    return color_to_css(color, BACKGROUND, true);
}

QPen make_pen(const QPushButton* button, const QSpinBox* width, Qt::PenStyle style)
{
    // Only colour and width come from the widgets; the cap and join are fixed and the style is the
    // caller's. A width spin box at 2 gives a 2-pixel pen.
    const QColor color = color_from_css(button->styleSheet(), BACKGROUND, true);
    return QPen(QBrush(color, Qt::SolidPattern), width->value(), style, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

OptionPanel::OptionPanel(Settings* settings, LogPanel* log, QWidget* parent)
    : QWidget(parent),
      settings(settings),
      log(log)
{
    setup_ui();
    quiet_returns(this);
    // The spin boxes and radio buttons get their values before connect_ui(), so none of these
    // calls emits changed().
    spn_display_t_divs->setValue(settings->display_t_divs);
    spn_display_v_divs->setValue(settings->display_v_divs);
    // Stroke 1 means lines; any other value checks points.
    if (settings->samples_stroke == 1)
        rdb_samples_lines->setChecked(true);
    else
        rdb_samples_points->setChecked(true);
    // The background button shows the info colour on the background, like the screen's information
    // text.
    btn_display_color_back->setStyleSheet(text_style(settings->display_back, settings->text_info));
    // This reads the background back from that button's style sheet, so it must follow the line
    // above.
    update_text_colors();
    btn_display_pen_grid_color->setStyleSheet(pen_style(settings->display_grid.color()));
    spn_display_pen_grid_width->setValue(settings->display_grid.width());
    btn_display_pen_ch1_color->setStyleSheet(pen_style(settings->samples_ch1.color()));
    spn_display_pen_ch1_width->setValue(settings->samples_ch1.width());
    btn_display_pen_ch2_color->setStyleSheet(pen_style(settings->samples_ch2.color()));
    spn_display_pen_ch2_width->setValue(settings->samples_ch2.width());
    connect_ui();
}

OptionPanel::~OptionPanel() = default;

void OptionPanel::setup_ui()
{
    // Created with the panel as parent, the grid becomes the panel's layout.
    QGridLayout* grid = new QGridLayout(this);

    add_group_title(grid, 0, COLUMNS, tr("DISPLAY"));
    // Each axis takes between 1 and 20 divisions; the pen widths below go from 1 to 5.
    spn_display_t_divs = new_spin_box(this, 1, 20);
    grid->addWidget(new QLabel(tr("X divs:"), this), 1, 0);
    grid->addWidget(spn_display_t_divs, 1, 1, 1, 2);
    spn_display_v_divs = new_spin_box(this, 1, 20);
    grid->addWidget(new QLabel(tr("Y divs:"), this), 2, 0);
    grid->addWidget(spn_display_v_divs, 2, 1, 1, 2);
    btn_display_color_back = new QPushButton(this);
    grid->addWidget(new QLabel(tr("Back"), this), 3, 0);
    grid->addWidget(btn_display_color_back, 3, 1, 1, 2);
    btn_display_pen_grid_color = new_square_button(QString(), this);
    spn_display_pen_grid_width = new_spin_box(this, 1, 5);
    grid->addWidget(new QLabel(tr("Grid:"), this), 4, 0);
    grid->addWidget(btn_display_pen_grid_color, 4, 1);
    grid->addWidget(spn_display_pen_grid_width, 4, 2);
    add_group_spacer(grid, 5, COLUMNS);

    add_group_title(grid, 6, COLUMNS, tr("SAMPLES"));
    btn_display_pen_ch1_color = new_square_button(QString(), this);
    spn_display_pen_ch1_width = new_spin_box(this, 1, 5);
    grid->addWidget(new QLabel(tr("Ch1:"), this), 7, 0);
    grid->addWidget(btn_display_pen_ch1_color, 7, 1);
    grid->addWidget(spn_display_pen_ch1_width, 7, 2);
    btn_display_pen_ch2_color = new_square_button(QString(), this);
    spn_display_pen_ch2_width = new_spin_box(this, 1, 5);
    grid->addWidget(new QLabel(tr("Ch2:"), this), 8, 0);
    grid->addWidget(btn_display_pen_ch2_color, 8, 1);
    grid->addWidget(spn_display_pen_ch2_width, 8, 2);
    // Both share the panel as parent, so they exclude each other.
    rdb_samples_lines = new QRadioButton(tr("LINES"), this);
    rdb_samples_points = new QRadioButton(tr("POINTS"), this);
    QHBoxLayout* stroke = new QHBoxLayout;
    stroke->addWidget(rdb_samples_lines);
    stroke->addWidget(rdb_samples_points);
    grid->addLayout(stroke, 9, 0, 1, COLUMNS, Qt::AlignCenter);
    add_group_spacer(grid, 10, COLUMNS);

    add_group_title(grid, 11, COLUMNS, tr("TEXT"));
    // The four text buttons carry a letter in the settings' font, drawn in their message colour on
    // the background.
    btn_display_color_info = new_square_button(tr("I"), this);
    btn_display_color_notice = new_square_button(tr("N"), this);
    btn_display_color_warning = new_square_button(tr("W"), this);
    btn_display_color_critical = new_square_button(tr("C"), this);
    QHBoxLayout* texts = new QHBoxLayout;
    for (QPushButton* btn :
         {btn_display_color_info, btn_display_color_notice, btn_display_color_warning, btn_display_color_critical}) {
        btn->setFont(settings->font);
        texts->addWidget(btn);
    }
    grid->addLayout(texts, 12, 0, 1, COLUMNS);

    setup_tool_tips();
}

void OptionPanel::setup_tool_tips()
{
    set_tool_tips({
        {spn_display_t_divs, tr("Horizontal Divs"), tr("Set the number of horizontal divisions.")},
        {spn_display_v_divs, tr("Vertical Divs"), tr("Set the number of vertical divisions.")},
        {btn_display_color_back, tr("Back Color"), tr("Set the display back color.")},
        {btn_display_pen_grid_color, tr("Grid Color"), tr("Set the graticule lines color.")},
        {spn_display_pen_grid_width, tr("Grid Width"), tr("Set the graticule lines width.")},
        {btn_display_pen_ch1_color, tr("Channel 1 Color"), tr("Set the Channel 1 signal points/lines color.")},
        {spn_display_pen_ch1_width, tr("Channel 1 Width"), tr("Set the Channel 1 signal points/lines thickness.")},
        {btn_display_pen_ch2_color, tr("Channel 2 Color"), tr("Set the Channel 2 signal points/lines color.")},
        {spn_display_pen_ch2_width, tr("Channel 2 Width"), tr("Set the Channel 2 signal points/lines thickness.")},
        {rdb_samples_lines, tr("Draw Lines"), tr("Join PCM samples with lines.")},
        {rdb_samples_points, tr("Draw Points"), tr("Draw one point per PCM sample.")},
        {btn_display_color_info, tr("Info Color"), tr("Set the 'Information' text color.")},
        {btn_display_color_notice, tr("Notice Color"), tr("Set the 'Notice' messages text color.")},
        {btn_display_color_warning, tr("Warning Color"), tr("Set the 'Warning' messages text color.")},
        {btn_display_color_critical, tr("Critical Color"), tr("Set the 'Critical' error text color.")},
    });
}

void OptionPanel::connect_ui()
{
    // value_changed has an int and a bool overload, so each connection names the one it means.
    for (QSpinBox* spn : {spn_display_t_divs, spn_display_v_divs, spn_display_pen_grid_width, spn_display_pen_ch1_width,
                          spn_display_pen_ch2_width})
        connect(spn, QOverload<int>::of(&QSpinBox::valueChanged), this,
                QOverload<int>::of(&OptionPanel::value_changed));
    // Each stroke switch toggles both radio buttons, so two signals arrive for one change.
    for (QRadioButton* rdb : {rdb_samples_points, rdb_samples_lines})
        connect(rdb, &QRadioButton::toggled, this, QOverload<bool>::of(&OptionPanel::value_changed));
    connect(btn_display_color_back, &QPushButton::clicked, this, &OptionPanel::btn_display_color_back_clicked);
    connect(btn_display_color_info, &QPushButton::clicked, this, &OptionPanel::btn_display_color_info_clicked);
    connect(btn_display_color_notice, &QPushButton::clicked, this, &OptionPanel::btn_display_color_notice_clicked);
    connect(btn_display_color_warning, &QPushButton::clicked, this, &OptionPanel::btn_display_color_warning_clicked);
    connect(btn_display_color_critical, &QPushButton::clicked, this, &OptionPanel::btn_display_color_critical_clicked);
    connect(btn_display_pen_grid_color, &QPushButton::clicked, this, &OptionPanel::btn_display_pen_grid_color_clicked);
    connect(btn_display_pen_ch1_color, &QPushButton::clicked, this, &OptionPanel::btn_display_pen_ch1_color_clicked);
    connect(btn_display_pen_ch2_color, &QPushButton::clicked, this, &OptionPanel::btn_display_pen_ch2_color_clicked);
}

void OptionPanel::update_text_colors()
{
    // The background comes from the background button, not the settings, so a newly picked
    // background already shows behind every text colour.
    const QColor back = back_color();
    btn_display_color_info->setStyleSheet(text_style(back, settings->text_info));
    btn_display_color_notice->setStyleSheet(text_style(back, settings->text_notice));
    btn_display_color_warning->setStyleSheet(text_style(back, settings->text_warning));
    btn_display_color_critical->setStyleSheet(text_style(back, settings->text_critical));
}

void OptionPanel::value_changed(int value)
{
    // The value itself is read later by commit(); any change of any spin box just signals.
    Q_UNUSED(value);
    emit changed();
}

// Of the two radio buttons' toggles, only the one switched on counts.
void OptionPanel::value_changed(bool checked)
{
    if (checked)
        emit changed();
}

void OptionPanel::btn_display_color_back_clicked()
{
    // The dialog starts from the colour in the settings; a cancelled dialog gives an invalid
    // colour and leaves everything as it was.
    const QColor color = ask_color(settings->display_back, tr("Background color"), false);
    if (!color.isValid())
        return;
    // The background button keeps the info colour from the settings as its text; then the four
    // text buttons are restyled on the new background.
    btn_display_color_back->setStyleSheet(text_style(color, settings->text_info));
    update_text_colors();
    emit changed();
}

void OptionPanel::btn_display_color_info_clicked()
{
    pick_text_color(btn_display_color_info, settings->text_info, tr("Info color"));
}

void OptionPanel::btn_display_color_notice_clicked()
{
    pick_text_color(btn_display_color_notice, settings->text_notice, tr("Notice color"));
}

void OptionPanel::btn_display_color_warning_clicked()
{
    pick_text_color(btn_display_color_warning, settings->text_warning, tr("Warning color"));
}

void OptionPanel::btn_display_color_critical_clicked()
{
    pick_text_color(btn_display_color_critical, settings->text_critical, tr("Error color"));
}

void OptionPanel::btn_display_pen_grid_color_clicked()
{
    pick_pen_color(btn_display_pen_grid_color, settings->display_grid.color(), tr("Grid color"));
}

void OptionPanel::btn_display_pen_ch1_color_clicked()
{
    pick_pen_color(btn_display_pen_ch1_color, settings->samples_ch1.color(), tr("Channel 1 color"));
}

void OptionPanel::btn_display_pen_ch2_color_clicked()
{
    pick_pen_color(btn_display_pen_ch2_color, settings->samples_ch2.color(), tr("Channel 2 color"));
}

// The settings hold what the buttons show, since every change is committed
// at once; so the dialog starts from the settings.
QColor OptionPanel::ask_color(const QColor& initial, const QString& title, bool alpha)
{
    // Only pen colours offer the alpha channel in the dialog.
    const QColorDialog::ColorDialogOptions options =
        alpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions();
    return QColorDialog::getColor(initial, this, title, options);
}

void OptionPanel::pick_text_color(QPushButton* button, const QColor& initial, const QString& title)
{
    const QColor color = ask_color(initial, title, false);
    if (!color.isValid())
        return;
    // The chosen colour becomes the button's text colour over the background held in the settings.
    button->setStyleSheet(text_style(settings->display_back, color));
    emit changed();
}

void OptionPanel::pick_pen_color(QPushButton* button, const QColor& initial, const QString& title)
{
    const QColor color = ask_color(initial, title, true);
    if (!color.isValid())
        return;
    // The new colour fills the square button; its width is still read from the spin box at commit.
    button->setStyleSheet(pen_style(color));
    emit changed();
}

QColor OptionPanel::back_color() const
{
    // This is the background property of the background button, read without the alpha flag, as
    // text_style wrote it.
    return color_from_css(btn_display_color_back->styleSheet(), BACKGROUND, false);
}

void OptionPanel::commit()
{
    // Every value is taken from the widgets, so whatever they show at this moment replaces the
    // settings, including colours never picked.
    settings->display_t_divs = spn_display_t_divs->value();
    settings->display_v_divs = spn_display_v_divs->value();
    // A checked lines button stores 1, otherwise 0, the two values the constructor tells apart.
    settings->samples_stroke = rdb_samples_lines->isChecked() ? 1 : 0;
    settings->display_back = back_color();
    // Text colours are read from each button's color property, as text_style wrote them.
    settings->text_info = color_from_css(btn_display_color_info->styleSheet(), COLOR, false);
    settings->text_notice = color_from_css(btn_display_color_notice->styleSheet(), COLOR, false);
    settings->text_warning = color_from_css(btn_display_color_warning->styleSheet(), COLOR, false);
    settings->text_critical = color_from_css(btn_display_color_critical->styleSheet(), COLOR, false);
    // The grid keeps its line style; the channels always draw solid.
    settings->display_grid =
        make_pen(btn_display_pen_grid_color, spn_display_pen_grid_width, settings->display_grid.style());
    settings->samples_ch1 = make_pen(btn_display_pen_ch1_color, spn_display_pen_ch1_width, Qt::SolidLine);
    settings->samples_ch2 = make_pen(btn_display_pen_ch2_color, spn_display_pen_ch2_width, Qt::SolidLine);
}
