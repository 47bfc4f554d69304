#pragma once

#include <QByteArray>
#include <QString>

namespace Files {

// Writes `data` whole to `path` + ".tmp", flushes it to disk and renames it over `path`, so a
// crash at any moment leaves either the old file or the new one. Creates missing parent folders.
// Returns false (leaving `path` untouched) when any step fails.
bool write_atomically(const QString &path, const QByteArray &data);

// Renames `from` over `to` in one step, replacing an existing `to`.
bool rename_over(const QString &from, const QString &to);

// SHA-256 of a whole file as 64 lower-case hex digits, or "" when it cannot be read.
QString sha256_file(const QString &path);

} // namespace Files
