#include "resource_packs.h"

#include "files.h"

#include <QFile>
#include <QResource>
#include <QtEndian>

#include <cstring>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// The pack's header ("qres", version, then the offsets of its tree, data and names) inside the
// mapping: registering a buffer does not check the offsets against its length, as registering
// a file does.
bool header_fits(const uchar *data, size_t length)
{
    if (length < 20 || std::memcmp(data, "qres", 4) != 0)
        return false;
    for (size_t at = 8; at < 20; at += 4)
        if (qFromBigEndian<quint32>(data + at) >= length)
            return false;
    return true;
}
#endif

} // namespace

namespace ResourcePacks {

bool mount(const QString &file)
{
#ifdef Q_OS_LINUX
    // Mapped here rather than by the resource system, so that the kernel can be told how a pack
    // is read: a recording or the course here and there. Left to itself it may map a freshly
    // written pack in 2 MB pages, and a few recordings played then make the whole pack
    // resident. The mapping lives as long as the program, like a registered file's.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const size_t length = size_t(st.st_size);
    void *base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return false;
    ::madvise(base, length, MADV_NOHUGEPAGE);
    if (header_fits(static_cast<const uchar *>(base), length) &&
        QResource::registerResource(static_cast<const uchar *>(base), QStringLiteral("/")))
        return true;
    ::munmap(base, length);
    return false;
#else
    return QResource::registerResource(file, QStringLiteral("/"));
#endif
}

void release_pages(const QString &path)
{
#ifdef Q_OS_LINUX
    if (!path.startsWith(u':'))
        return;
    const QResource resource(path);
    if (!resource.isValid() || resource.size() <= 0)
        return;
    // Only whole pages inside the entry: its neighbours' pages may be in use.
    static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<quintptr>(resource.data());
    const quintptr first = (begin + page - 1) & ~(page - 1);
    const quintptr last = (begin + quintptr(resource.size())) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
#else
    Q_UNUSED(path);
#endif
}

bool exists(const QString &resource_path)
{
    return QFile::exists(QStringLiteral(":/") + resource_path);
}

namespace {

// The binary format (big-endian): "qres", version, offsets of the tree, the data and the names
// (and from version 3 a word of flags). The tree is an array of entries: name offset (32 bits),
// flags (16), then for a folder the child count and the index of the first child (32 + 32), for
// a file territory and language (16 + 16) and the data offset (32); from version 2 each entry
// ends with a 64-bit modification time. A name is a length (16), a hash (32) and UTF-16
// characters; a file's data is a length (32) and the bytes.
class PackReader {
public:
    explicit PackReader(const QByteArray &bytes)
        : bytes(bytes)
    {
    }

    bool has(quint64 at, quint64 n) const
    {
        return at <= quint64(bytes.size()) && n <= quint64(bytes.size()) - at;
    }
    quint16 u16(quint64 at) const { return qFromBigEndian<quint16>(bytes.constData() + at); }
    quint32 u32(quint64 at) const { return qFromBigEndian<quint32>(bytes.constData() + at); }

    QString check() const
    {
        if (!has(0, 20) || !bytes.startsWith("qres"))
            return QStringLiteral("not a resource pack (no header)");
        const quint32 version = u32(4);
        if (version < 1 || version > 3)
            return QStringLiteral("unknown format version %1").arg(version);
        if (version >= 3 && !has(0, 24))
            return QStringLiteral("header cut short");
        const quint64 tree = u32(8), data = u32(12), names = u32(16);
        if (!has(tree, 1) || !has(data, 0) || !has(names, 0))
            return QStringLiteral("header points outside the file");
        const quint64 entry = version >= 2 ? 22 : 14;

        // Children always come after their folder, so the walk ends; each entry is seen once.
        quint64 entries = 1;
        for (quint64 i = 0; i < entries; ++i) {
            const quint64 at = tree + i * entry;
            if (!has(at, entry))
                return QStringLiteral("tree entry %1 outside the file").arg(i);
            const quint64 name = names + u32(at);
            if (!has(name, 6) || !has(name + 6, quint64(u16(name)) * 2))
                return QStringLiteral("name of tree entry %1 outside the file").arg(i);
            const quint16 flags = u16(at + 4);
            if (flags & ~quint16(0x7))
                return QStringLiteral("tree entry %1 has unknown flags %2").arg(i).arg(flags);
            if (flags & 0x2) {
                const quint64 count = u32(at + 6), first = u32(at + 10);
                if (count > 0 && (first != entries || !has(tree + first * entry, count * entry)))
                    return QStringLiteral("children of tree entry %1 out of place").arg(i);
                entries += count;
            } else {
                const quint64 offset = data + u32(at + 10);
                if (!has(offset, 4) || !has(offset + 4, u32(offset)))
                    return QStringLiteral("data of tree entry %1 outside the file").arg(i);
                if ((flags & 0x1) && u32(offset) < 4)
                    return QStringLiteral("compressed data of tree entry %1 cut short").arg(i);
            }
            if (i == 0 && !(flags & 0x2))
                return QStringLiteral("the root is not a folder");
        }
        return {};
    }

private:
    const QByteArray &bytes;
};

} // namespace

QString structure_error(const QString &file)
{
    QByteArray bytes;
    switch (Files::read_regular(file, qint64(1) << 32, &bytes)) {
    case Files::Read::ok:
        return PackReader(bytes).check();
    case Files::Read::missing:
        return QStringLiteral("no such file");
    case Files::Read::not_regular:
        return QStringLiteral("not a regular file");
    default:
        return QStringLiteral("cannot be read");
    }
}

} // namespace ResourcePacks
