#ifndef KARVELITH_TESTS_PANELLOOK_H
#define KARVELITH_TESTS_PANELLOOK_H

// The look of a panel as it stands in a dock: shown at a dock's size (or the
// least its layout allows, which depends on the fonts installed), every label
// and button large enough for its text, every entry of a combo that sizes
// itself to its entries within its text field, nothing outside the panel and
// no two controls overlapping. With KARVELITH_SHOT_DIR set the picture is
// also written there as a PNG.

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <QtTest>

namespace karvelith_test {

// Combos held to a minimum contents length (long device names) may cut their
// entries by design; every other one shows each entry whole, the current one
// or any chosen later.
inline void check_combo_texts(const QComboBox* combo)
{
    const QComboBox::SizeAdjustPolicy policy = combo->sizeAdjustPolicy();
    if (policy != QComboBox::AdjustToContents && policy != QComboBox::AdjustToContentsOnFirstShow)
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    // The style draws the text a pixel inside the field on either side.
    const QRect field = combo->style()
                            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                            .adjusted(1, 0, -1, 0);
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        QVERIFY2(combo->fontMetrics().horizontalAdvance(text) <= field.width(),
                 qPrintable(QStringLiteral("%1: '%2' in %3 px").arg(combo->objectName(), text).arg(field.width())));
    }
}

inline void check_panel_look(QWidget* panel, const QSize& size, const QString& name)
{
    panel->resize(size);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel, 30000));
    const QPixmap shot = panel->grab();
    QCOMPARE(shot.size(), size.expandedTo(panel->minimumSizeHint()));

    const QList<QWidget*> children = panel->findChildren<QWidget*>();
    QList<QWidget*> shown;
    for (QWidget* w : children) {
        if (!w->isVisible() || w->parentWidget() != panel)
            continue;
        shown << w;
        const QRect r = w->geometry();
        QVERIFY2(panel->rect().contains(r), qPrintable(w->metaObject()->className() + QStringLiteral(" outside")));
        // A picture label has no text to fit.
        QLabel* label = qobject_cast<QLabel*>(w);
        if (label && !label->text().isEmpty()) {
            QVERIFY2(r.width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
            QVERIFY2(r.height() >= label->minimumSizeHint().height(), qPrintable(label->text()));
        }
        // Companion and colour buttons have a fixed width of their own; their text must still fit.
        QAbstractButton* button = qobject_cast<QAbstractButton*>(w);
        if (button && button->minimumWidth() != button->maximumWidth())
            QVERIFY2(r.width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
        if (button)
            QVERIFY2(r.width() >= button->fontMetrics().horizontalAdvance(button->text()), qPrintable(button->text()));
        if (const QComboBox* combo = qobject_cast<const QComboBox*>(w)) {
            check_combo_texts(combo);
            if (QTest::currentTestFailed())
                return;
        }
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                     qPrintable(QStringLiteral("%1 overlaps %2")
                                    .arg(shown[i]->metaObject()->className(), shown[j]->metaObject()->className())));

    const QString dir = qEnvironmentVariable("KARVELITH_SHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

}  // namespace karvelith_test

#endif
