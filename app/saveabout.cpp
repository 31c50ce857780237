// Save and About, the last two actions of the tool bar.

#include "app/aboudialog.h"
#include "app/mainwindow.h"

#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"

#include <QFileDialog>

void MainWindow::save()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Save stored data."), QString(), QString());
    if (name.isEmpty())
        return;
    // Each writer reports for itself; one failing does not keep the others
    // from being written.
    ar->save(name);
    pnl_display->save(name);
    settings->save(name + QStringLiteral(".cfg"));
}

void MainWindow::about()
{
    AbouDialog dialog(this);
    dialog.exec();
}
