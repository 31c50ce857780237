/*
 * Turns SIGTERM, SIGINT and SIGHUP into a close of the window from the event loop through a pipe.
 * The signal handler writes one byte to the pipe. A socket notifier on the read end then wakes
 * pipe_activated, which drains the pipe and closes the window. The pipe is opened once and shared
 * by every QuitSignals, and the destructor puts the default handlers back.
 */
#include "app/quitsignals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Read end at index 0, write end at index 1. Both are -1 until the pipe opens, and again after a
// failed open, so the next QuitSignals tries once more.
int quit_pipe[2] = {-1, -1};

extern "C" void on_quit_signal(int)
{
    const int saved = errno;
    const char byte = 'q';
    // A full pipe already holds a request; nothing else is safe here.
    [[maybe_unused]] ssize_t n = ::write(quit_pipe[1], &byte, 1);
    errno = saved;
}

bool open_pipe()
{
    if (quit_pipe[0] >= 0)
        return true;
    // Non-blocking, so the handler never waits on a full pipe and the drain loop below ends once
    // the pipe is empty.
    if (::pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        quit_pipe[0] = quit_pipe[1] = -1;
        return false;
    }
    return true;
}

void set_handler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by one of these signals resume instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(QWidget* window) : QObject(nullptr), window(window), notifier(nullptr)
{
    if (!open_pipe())
        return;
    notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::pipe_activated);
    set_handler(on_quit_signal);
}

QuitSignals::~QuitSignals()
{
    if (notifier)
        set_handler(SIG_DFL);
}

void QuitSignals::pipe_activated()
{
    char bytes[16];
    // Several signals leave several bytes. All are read so the notifier stops firing for them, and
    // one close follows.
    while (::read(quit_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (window)
        window->close();
}

void end_process(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(code);
}
