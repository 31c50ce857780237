#ifndef KARVELITH_CORE_SAVEFILE_H
#define KARVELITH_CORE_SAVEFILE_H

#include <QFile>
#include <QSaveFile>
#include <QString>

// A file written whole or not at all: the text goes to a new file beside the
// target, which replaces the target only when everything was written. Where no
// new file can be made beside it (a folder the user may not write to) but the
// target itself can be written, the target is written in place instead, so
// the data still reaches it. A device or a pipe is always written in place.
class SaveFile
{
public:
    explicit SaveFile(const QString& path);

    // Opens for writing; false when neither way can be had.
    bool open();
    // The device to write to while open.
    QFileDevice* device();
    // Ends the writing: true when every byte reached the target. On false the
    // previous target stays as it was when it was written aside.
    bool commit();
    // Drops what was written aside; the target stays as it was.
    void cancel();

    QFileDevice::FileError error() const;
    QString errorString() const;

private:
    QSaveFile aside;
    QFile in_place;
    bool direct;
};

#endif
