#ifndef KARVELITH_APP_QUITSIGNALS_H
#define KARVELITH_APP_QUITSIGNALS_H

#include <QObject>

class QSocketNotifier;
class QWidget;

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in the terminal,
// the terminal closed or the user logged out) close the window as its close button would, so the settings are saved and a
// recording is completed. The handler only writes a byte into a pipe; the
// window is closed from the event loop.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QWidget* window);
    ~QuitSignals() override;

    QWidget* window;  // not owned

private slots:
    void pipe_activated();

private:
    QSocketNotifier* notifier;
};

// Ends the process with code once the window and the application object are
// gone, without the static teardown in which Qt's PulseAudio back end can
// abort (it drops its server connection without holding its main loop's
// lock). Output is flushed and, in a sanitizer build, the leak check runs
// first.
[[noreturn]] void end_process(int code);

#endif
