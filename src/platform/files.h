#pragma once

#include <QByteArray>
#include <QString>

namespace Files {

// The largest save file (profile, pending events) the game writes, and reads back.
constexpr qint64 SAVE_LIMIT = 16 * 1024 * 1024;

// Writes `data` whole to `path` + ".tmp", flushes it to disk and renames it over `path`, so a
// crash at any moment leaves either the old file or the new one. Creates missing parent folders.
// Anything but a regular file at the temporary name (a link, a FIFO, a device) is a failure.
// Returns false (leaving `path` untouched) when any step fails.
bool write_atomically(const QString &path, const QByteArray &data);

// Like write_atomically, but through a temporary name of this process's own, so that several
// processes may replace the same file at once. Meant for files that other processes may have
// mapped (resource packs): the file at `path` is never written in place, a mapping of it keeps
// the old contents, and readers see either the old file or the new one.
bool replace_file(const QString &path, const QByteArray &data);

// Renames `from` over `to` in one step, replacing an existing `to`.
bool rename_over(const QString &from, const QString &to);

enum class Read { ok, missing, not_regular, too_large, failed };

// Reads a whole file of at most `limit` bytes into `out`. Only a regular file is read (links
// are followed): a FIFO, a device such as /dev/zero, a socket or a folder gives `not_regular`,
// without blocking on the open. Reading stops at `limit` + 1 bytes whatever size the file
// claims, so a file that grows while it is read cannot exhaust memory.
Read read_regular(const QString &path, qint64 limit, QByteArray *out);

// The size of a regular file (links followed), or -1 for anything else or a missing file.
qint64 regular_size(const QString &path);

// SHA-256 of a whole regular file as 64 lower-case hex digits, or "" when it cannot be read or
// is not a regular file. With `expected_size` at 0 or above, a file of any other size gives ""
// before it is hashed, and hashing stops should the file grow past that size meanwhile.
QString sha256_file(const QString &path, qint64 expected_size = -1);

// Like sha256_file, but remembers the digest in the file `record` together with what identifies
// this version of `path` (device, inode, size, modification and change times), and gives the
// remembered digest without reading `path` while all of those stay the same. Any change to the
// file, in place or by a replacement, has it hashed again. A damaged or foreign record is
// ignored and rewritten. A file changed only a moment ago is hashed but not remembered yet.
QString sha256_file_remembered(const QString &path, qint64 expected_size, const QString &record);

// An exclusive advisory lock (flock) on a file, held while the object lives. It tells a file
// that another process is still writing from one that a run left behind when it ended.
class Lock {
public:
    // Opens `path` (creating it when `create` is set) and takes the lock without waiting.
    // Gives an unlocked object when another process holds the lock or the file cannot be opened.
    static Lock take(const QString &path, bool create);
    Lock() = default;
    Lock(Lock &&other) noexcept;
    Lock &operator=(Lock &&other) noexcept;
    ~Lock();
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

// Removes `path` unless another process holds a Lock on it; true when it is gone.
bool remove_unless_locked(const QString &path);

} // namespace Files
