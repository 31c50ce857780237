#ifndef KARVELITH_TESTS_SMALLTMPFS_H
#define KARVELITH_TESTS_SMALLTMPFS_H

// A small tmpfs mounted for one test, so that a full disk and a disk without
// a free inode can be had on purpose. Mounting needs root: mounted() says
// whether it was possible, and a test skips otherwise.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallTmpfs
{
public:
    // options as for mount -o, e.g. "size=64k,nr_inodes=3" (the root takes one inode).
    explicit SmallTmpfs(const QString& options)
        : ok(dir.isValid()
             && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.toLatin1().constData())
                    == 0)
    {
    }
    ~SmallTmpfs()
    {
        if (ok)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return ok; }
    QString file(const QString& name) const { return dir.filePath(name); }

    // Takes all free space into one new file (one inode); true once the
    // disk reports itself full.
    bool fill() const
    {
        const int fd =
            ::open(QFile::encodeName(file(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char zeros[4096] = {};
        ssize_t n = 0;
        while ((n = ::write(fd, zeros, sizeof zeros)) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QTemporaryDir dir;
    bool ok;
};

#endif
