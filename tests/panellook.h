#ifndef KARVELITH_TESTS_PANELLOOK_H
#define KARVELITH_TESTS_PANELLOOK_H

// The look of a panel as it stands in a dock: shown at a dock's size (or the
// least its layout allows, which depends on the fonts installed), every label
// and button large enough for its text, nothing outside the panel and no two
// controls overlapping. With KARVELITH_SHOT_DIR set the picture is also
// written there as a PNG.

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <QtTest>

namespace karvelith_test {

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
        if (QLabel* label = qobject_cast<QLabel*>(w)) {
            QVERIFY2(r.width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
            QVERIFY2(r.height() >= label->minimumSizeHint().height(), qPrintable(label->text()));
        }
        // Companion and colour buttons have a fixed width of their own; their text must still fit.
        QAbstractButton* button = qobject_cast<QAbstractButton*>(w);
        if (button && button->minimumWidth() != button->maximumWidth())
            QVERIFY2(r.width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
        if (button)
            QVERIFY2(r.width() >= button->fontMetrics().horizontalAdvance(button->text()), qPrintable(button->text()));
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

} // namespace karvelith_test

#endif
