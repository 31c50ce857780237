#include "app/soundserver.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>

namespace {

// The back end's own attempt comes 3 s after its loss; ours waits for it.
constexpr qint64 OWN_ATTEMPT_MS = 3500;

}  // namespace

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

bool SoundServer::reachable()
{
    // A stream of the back end without a server fails at once with a fatal
    // error; any other outcome means it has one.
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    QAudioInput probe(device, device.preferredFormat());
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    probe.start(&sink);
    const bool fatal = probe.error() == QAudio::FatalError;
    probe.stop();
    return !fatal;
}

void SoundServer::revive()
{
    if (!may_reconnect())
        return;
    // Never asked of an engine that has its server: that would make a second
    // connection beside the first.
    if (!reachable())
        QMetaObject::invokeMethod(engine, "prepare", Qt::DirectConnection);
    if (reachable())
        since_loss.invalidate();
}
