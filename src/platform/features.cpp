/*
 * Keeps the feature tags, user arguments, online switch and service origin in one static object
 * that the class's static methods read and change. The object is filled from the build
 * configuration on first use, whichever method comes first, so no set-up call is needed before a
 * query.
 */
#include "features.h"

#include "paths.h"

#include <kolvey_config.h>

namespace {

struct FeatureState {
    QStringList tags;
    QStringList user_args;
    bool online_enabled = KOLVEY_ONLINE_ENABLED_SETTING;
    QString service_origin = QStringLiteral(KOLVEY_SERVICE_ORIGIN_TEXT);
    bool initialised = false;
};

FeatureState &state()
{
    static FeatureState s;
    // The tags are worked out once only, so one taken off by remove_tag does not come back at the
    // next call.
    if (!s.initialised) {
        s.initialised = true;
#if defined(Q_OS_ANDROID)
        s.tags << QStringLiteral("android");
#elif defined(Q_OS_WASM)
        s.tags << QStringLiteral("web");
#endif
        if (KOLVEY_SESSION_QA_TAG)
            s.tags << QStringLiteral("kolvey_session_qa");
        if (!Paths::project_dir().isEmpty())
            s.tags << QStringLiteral("editor");
    }
    return s;
}

} // namespace

bool Features::has(const QString &tag)
{
    return state().tags.contains(tag);
}
QStringList Features::tags()
{
    return state().tags;
}

void Features::add_tag(const QString &tag)
{
    // The check keeps a tag added twice from appearing twice in tags().
    if (!has(tag))
        state().tags << tag;
}

void Features::remove_tag(const QString &tag)
{
    state().tags.removeAll(tag);
}
QStringList Features::user_args()
{
    return state().user_args;
}
void Features::set_user_args(const QStringList &args)
{
    state().user_args = args;
}
bool Features::online_enabled()
{
    return state().online_enabled;
}
void Features::set_online_enabled(bool enabled)
{
    state().online_enabled = enabled;
}
QString Features::platform_name()
{
    // The answer follows the current tags, not the compiled platform: adding "web" in a desktop
    // run changes it, and "android" wins when both are set.
    if (has(QStringLiteral("android")))
        return QStringLiteral("android");
    if (has(QStringLiteral("web")))
        return QStringLiteral("web");
    return QStringLiteral("windows");
}

QString Features::version_text()
{
    return QStringLiteral(KOLVEY_VERSION_STRING);
}
QString Features::service_origin()
{
    return state().service_origin;
}
void Features::set_service_origin(const QString &origin)
{
    state().service_origin = origin;
}
QString Features::android_package()
{
    return QStringLiteral(KOLVEY_ANDROID_PACKAGE_ID);
}
