#pragma once

#include <QString>

// Resource packs in Qt's binary rcc format, mounted into the resource tree at "/". A path that
// is already present (the application's own resources, or an earlier pack) is never replaced.
namespace ResourcePacks {

bool mount(const QString &file);
bool exists(const QString &resource_path); // "modules/es-tr/course.json", without ":/"

} // namespace ResourcePacks
