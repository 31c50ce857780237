#include "core/savefile.h"

#include <QFileInfo>

SaveFile::SaveFile(const QString& path) : aside(path), in_place(path), direct(false)
{
    aside.setDirectWriteFallback(true);
}

bool SaveFile::open()
{
    // A device or a pipe is written in place: renaming over it would
    // replace the device node itself.
    const QFileInfo target(in_place.fileName());
    direct = target.exists() && !target.isFile();
    if (direct)
        return in_place.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (aside.open(QIODevice::WriteOnly))
        return true;
    // The toolkit's own fallback only covers some refusals; an existing file
    // that can be opened for writing is written in place.
    if (QFileInfo(in_place.fileName()).isFile() && in_place.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        direct = true;
        return true;
    }
    return false;
}

QFileDevice* SaveFile::device()
{
    return direct ? static_cast<QFileDevice*>(&in_place) : &aside;
}

bool SaveFile::commit()
{
    if (!direct)
        return aside.commit();
    const bool ok = in_place.error() == QFileDevice::NoError && in_place.flush();
    in_place.close();
    return ok && in_place.error() == QFileDevice::NoError;
}

void SaveFile::cancel()
{
    if (direct)
        in_place.close();
    else
        aside.cancelWriting();
}

QFileDevice::FileError SaveFile::error() const
{
    return direct ? in_place.error() : aside.error();
}

QString SaveFile::errorString() const
{
    return direct ? in_place.errorString() : aside.errorString();
}
