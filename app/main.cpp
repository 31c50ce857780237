/*
 * Runs the application with the main window and QuitSignals, then passes the event loop's exit
 * code to end_process.
 */
#include "app/mainwindow.h"
#include "app/quitsignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStringLiteral("cleanlooks"));
        MainWindow window(nullptr);
        QuitSignals quit(&window);
        window.show();
        code = app.exec();
    }
    end_process(code);
}
