#ifndef KARVELITH_APP_SOUNDSERVER_H
#define KARVELITH_APP_SOUNDSERVER_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

// The toolkit's PulseAudio back end tries once, 3 s after it lost its
// server, to connect again; a server that is away longer leaves it without a
// connection for the rest of the run, and every new stream fails with a fatal
// error. The watch notes the back end's loss (a queued call on its engine
// object, seen through an event filter on the application) and, at a
// switch-on after the back end's own attempt, asks the engine to connect
// again when it still has no server, so a switch-on works once it is back.
class SoundServer : public QObject
{
public:
    // The one watch of the process, installed on the application at the
    // first call.
    static SoundServer* watch();

    // Whether the back end lost its server and its own attempt to connect
    // again is over.
    bool may_reconnect() const;
    // Before a start opens its streams: when the back end lost its server
    // and has none still, it is asked to connect again. Once it has one,
    // nothing more is asked until the next loss.
    void revive();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    SoundServer();
    // Whether the back end can open a stream (a short probe).
    static bool reachable();

    QPointer<QObject> engine;  // the back end's engine, once it reported a loss
    QElapsedTimer since_loss;  // since its last loss report
};

#endif
