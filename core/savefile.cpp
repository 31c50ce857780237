#include "core/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writes straight to a descriptor, or holds the bytes for a write at the end;
// keeps the errno of the first failure, which the toolkit's files lose.
class SaveSink : public QIODevice
{
public:
    int fd = -1;
    bool hold = false;
    QByteArray held;
    int error_number = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (error_number != 0)
            return -1;
        if (hold) {
            held.append(data, int(len));
            return len;
        }
        for (qint64 done = 0; done < len;) {
            const ssize_t n = ::write(fd, data + done, size_t(len - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_number = n < 0 ? errno : EIO;
                return -1;
            }
            done += n;
        }
        return len;
    }
};

namespace {

bool close_fd(int* fd)
{
    const bool ok = *fd < 0 || ::close(*fd) == 0;
    *fd = -1;
    return ok;
}

}  // namespace

SaveFile::SaveFile(const QString& path)
    : path(path),
      target(path),
      way(CLOSED),
      sink(new SaveSink),
      code(QFileDevice::NoError)
{
}

SaveFile::~SaveFile()
{
    cancel();
}

bool SaveFile::open()
{
    cancel();
    code = QFileDevice::NoError;
    reason.clear();
    sink->error_number = 0;
    sink->held.clear();
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    target = exists ? QFileInfo(path).canonicalFilePath() : path;
    // A device or a pipe is written in place: renaming over it would
    // replace the device node itself.
    if (exists && !S_ISREG(st.st_mode))
        return open_direct();
    if (open_aside(exists, exists ? st.st_mode & 07777 : 0))
        return true;
    const int aside_error = errno;
    // No new file here, but the target itself may be writable: held whole
    // and written over it at the end.
    if (exists && ::access(QFile::encodeName(target).constData(), W_OK) == 0) {
        way = HELD;
        sink->hold = true;
        sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    return fail(QFileDevice::OpenError, aside_error);
}

bool SaveFile::open_aside(bool exists, unsigned mode)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        // The new file keeps the permissions of the one it replaces.
        if (exists)
            ::fchmod(fd, mode_t(mode));
        aside = name;
        way = ASIDE;
        sink->fd = fd;
        sink->hold = false;
        return sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    errno = EEXIST;
    return false;
}

bool SaveFile::open_direct()
{
    // Without a reader a pipe would block the program in open().
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(QFileDevice::OpenError, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    way = DIRECT;
    sink->fd = fd;
    sink->hold = false;
    return sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QIODevice* SaveFile::device()
{
    return sink.get();
}

bool SaveFile::commit()
{
    if (way == CLOSED)
        return fail(QFileDevice::WriteError, EBADF);
    if (sink->error_number != 0) {
        const int error_number = sink->error_number;
        cancel();
        return fail(QFileDevice::WriteError, error_number);
    }
    if (way == HELD)
        return write_held();
    const bool aside_way = way == ASIDE;
    // A full disk may show only when the data reaches it.
    if (aside_way && ::fsync(sink->fd) != 0) {
        const int error_number = errno;
        cancel();
        return fail(QFileDevice::WriteError, error_number);
    }
    sink->close();
    const bool closed = close_fd(&sink->fd);
    const int error_number = errno;
    way = CLOSED;
    if (!closed) {
        if (aside_way)
            ::unlink(QFile::encodeName(aside).constData());
        return fail(QFileDevice::WriteError, error_number);
    }
    if (aside_way && ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData()) != 0) {
        const int rename_error = errno;
        ::unlink(QFile::encodeName(aside).constData());
        return fail(QFileDevice::RenameError, rename_error);
    }
    return true;
}

bool SaveFile::write_held()
{
    const QByteArray bytes = sink->held;
    sink->held.clear();
    sink->close();
    way = CLOSED;
    int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(QFileDevice::OpenError, errno);
    // The room for the whole text first: where it cannot be had, the old
    // file stays untouched. A file system that cannot reserve room is
    // written over at once; the old text is cut to size only at the end.
    if (!bytes.isEmpty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes.size()) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS) {
        const int error_number = errno;
        close_fd(&fd);
        return fail(QFileDevice::WriteError, error_number);
    }
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error_number = n < 0 ? errno : EIO;
            close_fd(&fd);
            return fail(QFileDevice::WriteError, error_number);
        }
        done += n;
    }
    const bool ok = ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    const int error_number = errno;
    if (!close_fd(&fd) || !ok)
        return fail(QFileDevice::WriteError, ok ? errno : error_number);
    return true;
}

bool SaveFile::finish(QTextStream& out)
{
    out.flush();
    if (out.status() != QTextStream::Ok || sink->error_number != 0) {
        const int error_number = sink->error_number != 0 ? sink->error_number : EIO;
        cancel();
        return fail(QFileDevice::WriteError, error_number);
    }
    return commit();
}

void SaveFile::cancel()
{
    if (way == CLOSED)
        return;
    sink->close();
    sink->held.clear();
    close_fd(&sink->fd);
    if (way == ASIDE)
        ::unlink(QFile::encodeName(aside).constData());
    way = CLOSED;
}

bool SaveFile::fail(QFileDevice::FileError error_code, int error_number)
{
    code = error_code;
    reason = qt_error_string(error_number);
    return false;
}

QFileDevice::FileError SaveFile::error() const
{
    if (code == QFileDevice::NoError && sink->error_number != 0)
        return QFileDevice::WriteError;
    return code;
}

QString SaveFile::errorString() const
{
    if (code == QFileDevice::NoError && sink->error_number != 0)
        return qt_error_string(sink->error_number);
    return reason;
}
