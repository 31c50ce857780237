#ifndef KARVELITH_CORE_SAVEFILE_H
#define KARVELITH_CORE_SAVEFILE_H

#include <QFileDevice>
#include <QString>

#include <memory>

class QIODevice;
class QTextStream;
class SaveSink;

// A file written whole or not at all: the text goes to a new file beside the
// target, which replaces the target only when everything was written. Where no
// new file can be made beside it (a folder the user may not write to, no free
// inode) but the target itself can be written, the text is held until the end
// and written over the target only once the room for all of it is had, so the
// target is never left shorter than a whole file. A device or a pipe is always
// written in place, and a pipe without a reader is refused rather than waited
// for. Every failure keeps the system's own reason ("No space left on device").
class SaveFile
{
public:
    explicit SaveFile(const QString& path);
    ~SaveFile();  // drops what was not committed

    // Opens for writing; false when neither way can be had.
    bool open();
    // The device to write to while open.
    QIODevice* device();
    // Ends the writing: true when every byte reached the target. On false the
    // previous target stays as it was, except for a device or a pipe.
    bool commit();
    // Flushes the stream written to device(), then commits when the stream
    // and the file took everything, else cancels.
    bool finish(QTextStream& out);
    // Drops what was written aside; the target stays as it was.
    void cancel();

    QFileDevice::FileError error() const;
    QString errorString() const;

private:
    enum Way { CLOSED, ASIDE, HELD, DIRECT };

    bool open_aside(bool exists, unsigned mode);
    bool open_direct();
    bool write_held();
    bool fail(QFileDevice::FileError code, int error_number);

    QString path;
    QString target;  // the path with links resolved
    QString aside;   // the new file beside the target
    Way way;
    std::unique_ptr<SaveSink> sink;
    QFileDevice::FileError code;
    QString reason;
};

#endif
