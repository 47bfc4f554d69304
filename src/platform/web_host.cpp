/*
 * Holds one process-wide pointer to the host, null until set and never deleted here.
 */
#include "web_host.h"

namespace {
WebHost *current = nullptr;
}

WebHost *WebHost::instance()
{
    return current;
}

void WebHost::set_instance(WebHost *host)
{
    current = host;
}
