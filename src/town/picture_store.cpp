#include "picture_store.h"

#include "platform/files.h"
#include "platform/resource_packs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QResource>
#include <QSaveFile>

#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PictureStore {

namespace {

// A kept picture: this header, then the pixel rows exactly as QImage holds them.
struct Header {
    char magic[8];
    qint32 width;
    qint32 height;
    qint32 format;
    qint32 bytes_per_line;
    qint64 pixel_bytes;
};
constexpr char MAGIC[8] = {'K', 'V', 'P', 'X', '0', '0', '0', '1'};
// The header is padded so that the pixels start on a cache line.
constexpr qint64 PIXELS_AT = 64;
static_assert(sizeof(Header) <= PIXELS_AT);

// Room for what a start may show first: the backgrounds, the character sheets and every avatar
// (walkers wear avatars by chance).
constexpr qsizetype MAX_ENTRIES = 64;
// The largest PNG on disk that is named for the store; the caller decodes anything larger.
constexpr qint64 PNG_LIMIT = 64 * 1024 * 1024;

std::mutex lock;
QString folder_path;

QString folder()
{
    std::lock_guard<std::mutex> guard(lock);
    return folder_path;
}

// The entry's file name for the PNG at `path`: the hash and size of its bytes. Compiled-in
// pictures are read in place; others are read whole.
QString entry_for(const QString &path)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    QByteArray bytes;
    QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.size() > 0) {
        bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                        qsizetype(resource.size()));
    } else if (Files::read_regular(path, PNG_LIMIT, &bytes) != Files::Read::ok) {
        return {};
    }
    if (bytes.isEmpty())
        return {};
    const size_t hash = qHashBits(bytes.constData(), size_t(bytes.size()), 0);
    ResourcePacks::release_pages(path);
    return dir + QStringLiteral("/%1-%2.pixels")
                     .arg(quint64(hash), 16, 16, QLatin1Char('0'))
                     .arg(bytes.size());
}

void unmap(void *info)
{
    const auto *mapping = static_cast<const std::pair<void *, size_t> *>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

} // namespace

void open(const QString &dir)
{
    QDir().mkpath(dir);
    std::lock_guard<std::mutex> guard(lock);
    folder_path = dir;
}

void close()
{
    std::lock_guard<std::mutex> guard(lock);
    folder_path.clear();
}

QImage load(const QString &path)
{
    const QString entry = entry_for(path);
    if (entry.isEmpty())
        return {};
    // Read the way Files::read_regular reads: the open never waits (a FIFO put in the store's
    // place would block the caller, and the main thread waits on it), and only a regular file
    // counts as an entry.
    const int fd =
        ::open(QFile::encodeName(entry).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < PIXELS_AT) {
        ::close(fd);
        return {};
    }
    const size_t length = size_t(st.st_size);
    void *base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    // Used now: the last to be dropped when the store is trimmed.
    ::futimens(fd, nullptr);
    ::close(fd);
    if (base == MAP_FAILED)
        return {};
    Header h{};
    std::memcpy(&h, base, sizeof h);
    const bool sound =
        std::memcmp(h.magic, MAGIC, sizeof MAGIC) == 0 && h.width > 0 && h.height > 0 &&
        (h.format == QImage::Format_ARGB32_Premultiplied || h.format == QImage::Format_RGB32) &&
        h.bytes_per_line >= qint64(h.width) * 4 &&
        h.pixel_bytes == qint64(h.bytes_per_line) * h.height &&
        PIXELS_AT + h.pixel_bytes == qint64(length);
    if (!sound) {
        ::munmap(base, length);
        return {};
    }
    auto *mapping = new std::pair<void *, size_t>(base, length);
    return QImage(static_cast<const uchar *>(base) + PIXELS_AT, h.width, h.height, h.bytes_per_line,
                  QImage::Format(h.format), unmap, mapping);
}

void keep(const QString &path, const QImage &image)
{
    if (image.isNull() || (image.format() != QImage::Format_ARGB32_Premultiplied &&
                           image.format() != QImage::Format_RGB32))
        return;
    const QString entry = entry_for(path);
    if (entry.isEmpty() || QFile::exists(entry))
        return;
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.width = image.width();
    h.height = image.height();
    h.format = image.format();
    h.bytes_per_line = int(image.bytesPerLine());
    h.pixel_bytes = qint64(image.sizeInBytes());
    QByteArray head(PIXELS_AT, '\0');
    std::memcpy(head.data(), &h, sizeof h);
    // QSaveFile writes under a temporary name of its own, syncs it (this runs on the picture
    // worker) and renames it into place: after a crash or a power cut an entry is whole or
    // absent, never the right size with damaged pixels.
    QSaveFile out(entry);
    if (!out.open(QIODevice::WriteOnly))
        return;
    const bool written = out.write(head) == head.size() &&
                         out.write(reinterpret_cast<const char *>(image.constBits()),
                                   image.sizeInBytes()) == image.sizeInBytes();
    if (!written || !out.commit())
        return;
    // Only the newest few entries stay: the store holds what recent starts showed first.
    const QFileInfoList entries =
        QDir(QFileInfo(entry).absolutePath())
            .entryInfoList({QStringLiteral("*.pixels")}, QDir::Files, QDir::Time);
    for (qsizetype i = MAX_ENTRIES; i < entries.size(); ++i)
        QFile::remove(entries.at(i).absoluteFilePath());
}

} // namespace PictureStore
