#pragma once

#include <QImage>
#include <QString>

// Decoded pictures kept on disk between runs, so that a later start maps a picture's pixels
// instead of decoding its PNG again; only the 64 most recently used entries are kept. An entry
// is named after the PNG's bytes (their hash and size), so a changed picture is a new entry and an
// old one is never used for it. The store is off until `open` names its folder (the program does;
// tests may); while off, or when an entry is missing or damaged, `load` gives a null image and the
// caller decodes. A failed write is ignored: the entry is simply missing next time. Safe to use
// from any thread.
namespace PictureStore {

void open(const QString &folder);
void close();

// The picture kept for the PNG at `path`, mapped read-only; null when none is kept.
QImage load(const QString &path);
// Keeps `image`, decoded from the PNG at `path`.
void keep(const QString &path, const QImage &image);

} // namespace PictureStore
