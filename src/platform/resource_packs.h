#pragma once

#include <QString>

// Resource packs in Qt's binary rcc format, mounted into the resource tree at "/". A path that
// is already present (the application's own resources, or an earlier pack) is never replaced.
namespace ResourcePacks {

bool mount(const QString &file);
bool exists(const QString &resource_path); // "modules/es-tr/course.json", without ":/"

// Gives back the memory pages that hold the resource at `path` (":/…", stored uncompressed),
// once it has been read and what was made of it is kept elsewhere (a decoded picture). They
// are read from the file again if it is read again; the bytes stay the same.
void release_pages(const QString &path);

// Checks that a file is a whole, well-formed pack before anything mounts it: header, every
// entry of the tree, its name and its data lie inside the file. The resource system trusts a
// registered file completely, so a damaged one can crash the reader; only packs whose digest is
// unknown need this. Gives "" for a sound pack, else what is wrong with it.
QString structure_error(const QString &file);

} // namespace ResourcePacks
