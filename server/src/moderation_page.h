#pragma once

#include <QByteArray>
#include <QString>

// The moderation page's files (HTML, script, style), built into the service and served under
// "/kolvey/moderation/" with headers that keep the page from being framed by another site and
// from running any script but its own.
class ModerationPage {
public:
    static constexpr QStringView PREFIX = u"/kolvey/moderation/";

    // The file for a request path under PREFIX ("" or "index.html" is the page); false when there
    // is none.
    static bool find(const QString &path, QByteArray *body, QByteArray *type);
    // Headers sent with each of the files.
    static QByteArray headers();
};
