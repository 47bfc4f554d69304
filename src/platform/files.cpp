#include "files.h"

#include "save_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Files {

namespace {

// An open descriptor of a regular file, or -1. O_NONBLOCK keeps the open of a FIFO without a
// writer from waiting for ever; the type test then refuses it.
class RegularFile {
public:
    explicit RegularFile(const QString &path)
    {
        fd = ::open(QFile::encodeName(path).constData(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            missing = errno == ENOENT || errno == ENOTDIR;
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            not_regular = true;
            ::close(fd);
            fd = -1;
            return;
        }
        size = qint64(st.st_size);
    }
    ~RegularFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // Reads up to `n` bytes, retrying interrupted reads; -1 on failure.
    qint64 read(char *to, qint64 n) const
    {
        for (;;) {
            const ssize_t got = ::read(fd, to, size_t(n));
            if (got >= 0)
                return qint64(got);
            if (errno != EINTR)
                return -1;
        }
    }

    int fd = -1;
    qint64 size = -1;
    bool missing = false;
    bool not_regular = false;
};

// Writes all of `data` to `fd`, retrying short and interrupted writes.
bool write_all(int fd, const QByteArray &data)
{
    const char *from = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, from, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        left -= n;
    }
    return true;
}

bool write_via(const QString &path, const QString &temp, const QByteArray &data)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // Only a regular file of our own is written: a link at the temporary name is not followed
    // (it would write through to wherever it points), and O_NONBLOCK keeps a FIFO there from
    // holding the open for ever. Whatever else stands there is a failure, left as it is.
    const int fd =
        ::open(QFile::encodeName(temp).constData(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Locked until renamed, so that a clean-up of leftover temporary files leaves this one alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const bool written = write_all(fd, data) && ::fsync(fd) == 0;
    if (!written || !rename_over(temp, path)) {
        ::close(fd);
        QFile::remove(temp);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

bool write_atomically(const QString &path, const QByteArray &data)
{
    return write_via(path, path + QStringLiteral(".tmp"), data);
}

bool replace_file(const QString &path, const QByteArray &data)
{
    return write_via(path, path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid()),
                     data);
}

bool rename_over(const QString &from, const QString &to)
{
    // rename(2) replaces the target atomically; QFile::rename refuses an existing target.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

Read read_regular(const QString &path, qint64 limit, QByteArray *out)
{
    out->clear();
    // A save still on its way to disk is what the file holds from the reader's point of view.
    QByteArray queued;
    if (SaveWriter::queued_in_shared(path, &queued)) {
        if (queued.size() > limit)
            return Read::too_large;
        *out = queued;
        return Read::ok;
    }
    const RegularFile file(path);
    if (file.fd < 0)
        return file.missing ? Read::missing : file.not_regular ? Read::not_regular : Read::failed;
    if (file.size > limit)
        return Read::too_large;
    QByteArray bytes(qsizetype(std::min(file.size, limit) + 1), Qt::Uninitialized);
    qint64 used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                return Read::too_large;
            bytes.resize(qsizetype(std::min(std::max<qint64>(used * 2, 4096), limit + 1)));
        }
        const qint64 n = file.read(bytes.data() + used, bytes.size() - used);
        if (n < 0)
            return Read::failed;
        if (n == 0)
            break;
        used += n;
    }
    if (used > limit)
        return Read::too_large;
    bytes.truncate(qsizetype(used));
    *out = bytes;
    return Read::ok;
}

qint64 regular_size(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

namespace {

// SHA-256 of what is left to read of `file`, or "" when reading fails or the file turns out not
// to be of `expected_size` (with `expected_size` at 0 or above).
QString sha256_of(const RegularFile &file, qint64 expected_size)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        total += n;
        if (expected_size >= 0 && total > expected_size)
            return {};
        EVP_DigestUpdate(ctx.get(), buffer.constData(), size_t(n));
    }
    if (expected_size >= 0 && total != expected_size)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What tells one version of an open file from another: a rewrite in place changes the change
// time (which no call can set back), a replacement changes the inode.
QByteArray identity_of(int fd, qint64 *changed_ns)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    *changed_ns = nanoseconds(st.st_ctim);
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
           ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(nanoseconds(st.st_mtim)) + ' ' + QByteArray::number(*changed_ns);
}

// A file changed this recently may still be written within the same tick of the file system's
// clock, which would leave its times as they are: its digest is not remembered yet. Times without
// a fraction of a second come from a file system with a coarse clock.
bool settled(qint64 changed_ns)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 margin =
        changed_ns % 1000000000 == 0 ? qint64(3) * 1000000000 : qint64(100) * 1000000;
    return nanoseconds(now) - changed_ns >= margin;
}

} // namespace

QString sha256_file(const QString &path, qint64 expected_size)
{
    const RegularFile file(path);
    if (file.fd < 0 || (expected_size >= 0 && file.size != expected_size))
        return {};
    return sha256_of(file, expected_size);
}

QString sha256_file_remembered(const QString &path, qint64 expected_size, const QString &record)
{
    const RegularFile file(path);
    if (file.fd < 0 || (expected_size >= 0 && file.size != expected_size))
        return {};
    qint64 changed_ns = 0;
    const QByteArray identity = identity_of(file.fd, &changed_ns);
    if (identity.isEmpty())
        return {};
    QByteArray stored;
    if (read_regular(record, 256, &stored) == Read::ok) {
        const qsizetype space = stored.lastIndexOf(' ');
        const QByteArray digest = stored.mid(space + 1).trimmed();
        static const QByteArray hex = QByteArrayLiteral("0123456789abcdef");
        if (space > 0 && stored.left(space) == identity && digest.size() == 64 &&
            std::all_of(digest.begin(), digest.end(), [](char c) { return hex.contains(c); }))
            return QString::fromLatin1(digest);
    }
    const QString digest = sha256_of(file, expected_size);
    qint64 after_ns = 0;
    if (!digest.isEmpty() && identity_of(file.fd, &after_ns) == identity && settled(changed_ns))
        replace_file(record, identity + ' ' + digest.toLatin1() + '\n');
    return digest;
}

Lock Lock::take(const QString &path, bool create)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(name.constData(),
                   O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), 0644);
        if (fd < 0)
            return {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return {};
        }
        // The file may have been removed (and made anew) between the open and the lock; the
        // lock counts only on the file that the name still names.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            Lock lock;
            lock.fd = fd;
            return lock;
        }
        ::close(fd);
        if (!create)
            return {};
    }
    return {};
}

Lock::Lock(Lock &&other) noexcept
    : fd(std::exchange(other.fd, -1))
{
}

Lock &Lock::operator=(Lock &&other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

Lock::~Lock()
{
    if (fd >= 0)
        ::close(fd);
}

bool remove_unless_locked(const QString &path)
{
    const Lock lock = Lock::take(path, false);
    if (!lock.held())
        return !QFileInfo::exists(path);
    return QFile::remove(path);
}

} // namespace Files
