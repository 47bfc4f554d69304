/*
 * Maps a request path to one of three files held in the Qt resources and gives the headers to send
 * with them.
 */
#include "moderation_page.h"

#include <QFile>

bool ModerationPage::find(const QString &path, QByteArray *body, QByteArray *type)
{
    // The path must begin with PREFIX, as mid cuts that many characters unchecked:
    // "/kolvey/moderation/moderation.js" leaves "moderation.js".
    QString name = path.mid(PREFIX.size());
    if (name.isEmpty())
        name = QStringLiteral("index.html");
    // The page's own few files by name: nothing in the path reaches any other resource.
    static const QList<std::pair<QString, QByteArray>> FILES = {
        {QStringLiteral("index.html"), "text/html; charset=utf-8"},
        {QStringLiteral("moderation.js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("moderation.css"), "text/css; charset=utf-8"}};
    for (const auto &[file, mime] : FILES) {
        if (file != name)
            continue;
        QFile resource(QStringLiteral(":/moderation/") + file);
        // On false, body and type are left as they were.
        if (!resource.open(QIODevice::ReadOnly))
            return false;
        *body = resource.readAll();
        *type = mime;
        return true;
    }
    return false;
}

QByteArray ModerationPage::headers()
{
    // Each line, the last too, ends in CRLF, so further header lines can follow directly.
    return "Cache-Control: no-cache\r\n"
           "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
           "connect-src 'self'; img-src 'self'; form-action 'self'; base-uri 'none'; "
           "frame-ancestors 'none'\r\n"
           "X-Frame-Options: DENY\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n";
}
