/*
 * Builds the About dialog: an icon at the top left, a rich-text block of name, version, licence
 * link and credits beside it, and an Ok button below that accepts the dialog. The constructor lays
 * out every widget once. about_text is static and only formats HTML, so it needs no dialog.
 */
#include "app/aboudialog.h"

#include "core/conversions.h"
#include "core/resources.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const product_name = "Karvelith";
const char* const product_version = "1.0";

}  // namespace

AbouDialog::AbouDialog(QWidget* parent) : QDialog(parent)
{
    init_resources();

    QVBoxLayout* box = new QVBoxLayout(this);
    QGridLayout* top = new QGridLayout();
    QGridLayout* bottom = new QGridLayout();
    box->addLayout(top);
    box->addLayout(bottom);

    top->setSpacing(20);
    QLabel* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/res/karvelith.png")));
    top->addWidget(icon, 0, 0, Qt::AlignTop);
    QLabel* text = new QLabel(this);
    text->setTextFormat(Qt::RichText);
    text->setOpenExternalLinks(true);
    text->setText(about_text(app_data(QString()) + QStringLiteral("LICENSE.txt")));
    // Spanning two rows lets the text run on while the top-aligned icon stays beside its first
    // line.
    top->addWidget(text, 0, 1, 2, 1);

    // The expanding spacer takes all spare width of column 0, so the Ok button sits at the right.
    bottom->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    QPushButton* ok = new QPushButton(tr("&Ok"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(ok, 0, 1);

    // Drops the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("About %1").arg(QLatin1String(product_name)));
}

AbouDialog::~AbouDialog() = default;

QString AbouDialog::about_text(const QString& licence_path)
{
    // The path is a file URL in the link, so blanks, '#' or '&' in the
    // program's folder still lead to the file, and escaped where it shows.
    const QString native = QDir::toNativeSeparators(licence_path);
    const QString licence = QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(QUrl::fromLocalFile(licence_path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                     native.toHtmlEscaped());
    const QString html = QStringLiteral(
        "<b>%1 %2</b><br/>Sound Card Oscilloscope<br/><br/>"
        "Copyright &copy; 2026 The Karvelith developers &ndash; free software under the GNU GPL version 3, "
        "see %3<br/>"
        "<br/>"
        "<div>Third-party components:<br/>&nbsp;&nbsp;- Qt (GPLv3) GUI toolkit "
        "<a href=\"https://www.qt.io/\">www.qt.io</a>"
        ";<br/>&nbsp;&nbsp;- FFTW (GPLv2) Fastest Fourier Transform in the West "
        "<a href=\"https://www.fftw.org/\">www.fftw.org</a>"
        ";<br/>&nbsp;&nbsp;- Icons (CC 3.0 BY) drawn for Karvelith, "
        "<a href=\"https://creativecommons.org/licenses/by/3.0/\">creativecommons.org/licenses/by/3.0</a>"
        ".</div><br/><br/>");
    // One arg call fills %1 to %3 in a single pass, so a percent sign in the path is not taken for
    // a placeholder.
    return html.arg(QLatin1String(product_name), QLatin1String(product_version), licence);
}
