#ifndef KARVELITH_TESTS_PANELTEST_H
#define KARVELITH_TESTS_PANELTEST_H

// Shared by the panel tests: the log as lines, a driver for the modal dialogs
// a panel opens, and (from panellook.h) the look of a panel in a dock.

#include "core/logpanel.h"
#include "tests/loglines.h"
#include "tests/panellook.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace karvelith_test {

// What a modal dialog showed before the driver answered it.
struct SeenDialog {
    QString kind;  // "file", "box" or the class name of anything else
    QString title;
    QString text;                                  // a box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;  // a box's icon
    QMessageBox::StandardButtons buttons;          // a box's buttons
    QString directory;                             // a file dialog's directory
    QStringList filters;                           // a file dialog's name filters
    int accept_mode = -1;
};

// Answers the modal dialogs the code under test opens, one step per dialog in
// the order given, from a timer, so nothing blocks. A dialog beyond the steps
// is rejected and still recorded in `seen`.
class ModalDriver
{
public:
    using Step = std::function<void(QWidget*)>;

    ModalDriver()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this]() { poll(); });
        timer.start();
    }

    // A file dialog: choose this path, or cancel with an empty one.
    void choose(const QString& path)
    {
        steps << [path](QWidget* w) {
            QFileDialog* d = qobject_cast<QFileDialog*>(w);
            if (!d) {
                w->close();
                return;
            }
            if (path.isEmpty()) {
                d->reject();
            } else {
                // selectFile() leaves the name field alone while it has the
                // focus, so the name is also typed into the field itself.
                d->selectFile(path);
                if (QLineEdit* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                static_cast<QDialog*>(d)->accept();  // QFileDialog's own is protected
            }
        };
    }
    // A message box: answered with OK.
    void close_box()
    {
        steps << [](QWidget* w) {
            if (QMessageBox* m = qobject_cast<QMessageBox*>(w))
                m->done(QMessageBox::Ok);
            else
                w->close();
        };
    }

    QList<SeenDialog> seen;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        SeenDialog s;
        s.title = w->windowTitle();
        if (QFileDialog* d = qobject_cast<QFileDialog*>(w)) {
            s.kind = QStringLiteral("file");
            s.directory = d->directory().absolutePath();
            s.filters = d->nameFilters();
            s.accept_mode = int(d->acceptMode());
        } else if (QMessageBox* m = qobject_cast<QMessageBox*>(w)) {
            s.kind = QStringLiteral("box");
            s.text = m->text();
            s.icon = m->icon();
            s.buttons = m->standardButtons();
        } else {
            s.kind = QString::fromLatin1(w->metaObject()->className());
        }
        seen << s;
        if (steps.isEmpty()) {
            if (QDialog* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            return;
        }
        steps.takeFirst()(w);
    }

    QTimer timer;
    QList<Step> steps;
};

}  // namespace karvelith_test

#endif
