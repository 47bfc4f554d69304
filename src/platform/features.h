#pragma once

#include <QString>
#include <QStringList>

// The build's feature tags, the command-line user arguments and the one project setting.
//
// Tags: "android" and "web" from the target platform, "editor" for a run from the build tree,
// "kolvey_qa" for the QA executable and "kolvey_session_qa" from the build option. main() sets
// the user arguments and the QA tag once; tests may replace any of them.
class Features {
public:
    static bool has(const QString &tag);
    static QStringList tags();
    static void add_tag(const QString &tag);
    static void remove_tag(const QString &tag);

    // The arguments after the program name.
    static QStringList user_args();
    static void set_user_args(const QStringList &args);

    // The project setting "kolvey/online_enabled".
    static bool online_enabled();
    static void set_online_enabled(bool enabled);

    // The platform name the game service is told: "android", "web", else "windows" (every
    // desktop build; the service knows no other desktop name). The one place that names it.
    static QString platform_name();

    static QString version_text();
    // The HTTPS origin of the game service, without a trailing slash.
    static QString service_origin();
    static void set_service_origin(const QString &origin);
    static QString android_package();
};
