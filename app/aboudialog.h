#ifndef KARVELITH_APP_ABOUDIALOG_H
#define KARVELITH_APP_ABOUDIALOG_H

#include <QDialog>

// The About box: the program's icon, name, version, licence link and
// credits, built whole in the constructor.
class AbouDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AbouDialog(QWidget* parent);
    ~AbouDialog() override;

    // The box's HTML for a licence file at licence_path.
    static QString about_text(const QString& licence_path);
};

#endif
