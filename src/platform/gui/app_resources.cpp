/*
 * Registers the linked rcc bytes at Qt's resource root.
 */
#include "app_resources.h"

#include <QResource>
#include <QString>

extern "C" const unsigned char kolvey_app_rcc_data[];

namespace AppResources {

bool mount()
{
    // Runs on the first call only, so a failure is kept, not retried.
    static const bool mounted =
        QResource::registerResource(kolvey_app_rcc_data, QStringLiteral("/"));
    return mounted;
}

} // namespace AppResources
