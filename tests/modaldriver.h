#ifndef KARVELITH_TESTS_MODALDRIVER_H
#define KARVELITH_TESTS_MODALDRIVER_H

// The one driver of the modal dialogs that the code under test opens: file
// dialogs, message boxes, colour dialogs, the About box; and of its popup
// menus, which block the same way.

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace karvelith_test {

// What a modal dialog showed when it came up, before the driver answered it.
struct SeenDialog {
    QString kind;  // "file", "box", "color" or the class name of anything else
    QString title;
    QString text;                                  // a box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;  // a box's icon
    QMessageBox::StandardButtons buttons;          // a box's buttons
    QString directory;                             // a file dialog's directory
    QStringList filters;                           // a file dialog's name filters
    int accept_mode = -1;
    QString name;        // the file name a file dialog offered
    QColor color;        // a colour dialog's colour
    bool alpha = false;  // whether a colour dialog offers the alpha channel
};

// Answers the modal dialogs from a timer while it lives, so nothing blocks:
// one step per dialog in the order given. A dialog beyond the steps is
// cancelled and still recorded in `seen`. A step runs just after the tick,
// so that a dialog it opens in turn (a question whether to replace a file)
// is answered by the next step. A dialog that stays up a while after its
// answer (a button's shortcut clicks it 100 ms later) is left alone until
// another dialog has come: then it gets the next step, so that one left
// standing by a refused question fails its test instead of hanging it.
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

    // A step of the test's own.
    void then(const Step& step) { steps << step; }

    // A file dialog: this path as the dialog's answer, or cancelled with an
    // empty one.
    void choose(const QString& path)
    {
        steps << [path](QWidget* w) {
            QFileDialog* d = file_dialog_for(w, path);
            if (!d)
                return;
            // selectFile() leaves the name field alone while it has the
            // focus, so the name is also typed into the field itself.
            d->selectFile(path);
            type_name(d, path);
            static_cast<QDialog*>(d)->accept();  // QFileDialog's own is protected
        };
    }

    // A file dialog as a user answers it: the path typed into the name field
    // and the dialog's own Open or Save button pressed, so the dialog makes
    // its own checks; cancelled with an empty path.
    void type(const QString& path)
    {
        steps << [path](QWidget* w) {
            QFileDialog* d = file_dialog_for(w, path);
            if (!d)
                return;
            type_name(d, path);
            QDialogButtonBox* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>()) {
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    b->click();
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
                dismiss(w);
        };
    }

    // A question: answered with Yes.
    void yes()
    {
        steps << [](QWidget* w) {
            QMessageBox* m = qobject_cast<QMessageBox*>(w);
            if (QAbstractButton* b = m ? m->button(QMessageBox::Yes) : nullptr)
                b->click();
            else
                dismiss(w);
        };
    }

    // A colour dialog: this colour taken.
    void pick(const QColor& color)
    {
        steps << [color](QWidget* w) {
            QColorDialog* d = qobject_cast<QColorDialog*>(w);
            if (!d) {
                dismiss(w);
                return;
            }
            d->setCurrentColor(color);
            d->accept();
        };
    }

    QList<SeenDialog> seen;

private:
    static void dismiss(QWidget* w)
    {
        if (QDialog* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    }

    // The file dialog that takes the path; none, and what came cancelled,
    // for anything else or an empty path.
    static QFileDialog* file_dialog_for(QWidget* w, const QString& path)
    {
        QFileDialog* d = qobject_cast<QFileDialog*>(w);
        if (d && !path.isEmpty())
            return d;
        dismiss(w);
        return nullptr;
    }

    static QLineEdit* name_field(const QFileDialog* d)
    {
        return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    static void type_name(QFileDialog* d, const QString& path)
    {
        if (QLineEdit* name = name_field(d))
            name->setText(path);
    }

    static SeenDialog record(QWidget* w)
    {
        SeenDialog s;
        s.title = w->windowTitle();
        s.kind = QString::fromLatin1(w->metaObject()->className());
        if (QFileDialog* d = qobject_cast<QFileDialog*>(w)) {
            s.kind = QStringLiteral("file");
            s.directory = d->directory().absolutePath();
            s.filters = d->nameFilters();
            s.accept_mode = int(d->acceptMode());
            if (QLineEdit* name = name_field(d))
                s.name = name->text();
        } else if (QMessageBox* m = qobject_cast<QMessageBox*>(w)) {
            s.kind = QStringLiteral("box");
            s.text = m->text();
            s.icon = m->icon();
            s.buttons = m->standardButtons();
        } else if (QColorDialog* c = qobject_cast<QColorDialog*>(w)) {
            s.kind = QStringLiteral("color");
            s.color = c->currentColor();
            s.alpha = c->testOption(QColorDialog::ShowAlphaChannel);
        }
        return s;
    }

    void poll()
    {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (posted || !w || !w->isVisible() || w == answered)
            return;
        answered = w;
        seen << record(w);
        const Step step = steps.isEmpty() ? Step(&ModalDriver::dismiss) : steps.takeFirst();
        // Run from the event loop, not from the timer's tick: a timer does not
        // fire again while its own slot runs, and a step may open a dialog.
        posted = true;
        const QPointer<QWidget> target(w);
        QMetaObject::invokeMethod(
            &timer,
            [this, step, target]() {
                posted = false;
                if (target)
                    step(target);
            },
            Qt::QueuedConnection);
    }

    QTimer timer;
    QList<Step> steps;
    QPointer<QWidget> answered;  // the dialog the last step went to
    bool posted = false;         // a step waits for its turn in the event loop
};

}  // namespace karvelith_test

#endif
