#include "app/soundserver.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// The back end's own attempt comes 3 s after its loss; ours waits for it.
constexpr qint64 OWN_ATTEMPT_MS = 3500;
// The passes of one start come within this; a later switch-on tries again.
constexpr qint64 RETRY_MS = 250;

} // namespace

SoundServer* SoundServer::watch()
{
    static SoundServer* const one = new SoundServer;
    return one;
}

SoundServer::SoundServer() : QObject(nullptr)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        setParent(app);
        app->installEventFilter(this);
    }
}

bool SoundServer::eventFilter(QObject* object, QEvent* event)
{
    // The engine's loss report reaches it as a queued call from the back
    // end's own thread.
    if (event->type() == QEvent::MetaCall && qstrcmp(object->metaObject()->className(), "QPulseAudioEngine") == 0) {
        engine = object;
        since_loss.start();
    }
    return false;
}

bool SoundServer::may_reconnect() const
{
    return engine && since_loss.isValid() && since_loss.elapsed() >= OWN_ATTEMPT_MS;
}

bool SoundServer::reconnect()
{
    if (!may_reconnect())
        return false;
    if (since_retry.isValid() && since_retry.elapsed() < RETRY_MS)
        return false;
    since_retry.start();
    return QMetaObject::invokeMethod(engine, "prepare", Qt::DirectConnection);
}
