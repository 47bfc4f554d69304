#include "resource_packs.h"

#include <QFile>
#include <QResource>

namespace ResourcePacks {

bool mount(const QString &file) { return QResource::registerResource(file, QStringLiteral("/")); }

bool exists(const QString &resource_path)
{
    return QFile::exists(QStringLiteral(":/") + resource_path);
}

} // namespace ResourcePacks
