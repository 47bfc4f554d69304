#include "modules.h"

#include "platform/features.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QUrl>

// The download half of the modules: it needs the network, so it lives in the game's core library
// while the rest of `Modules` (reading and mounting a pack) is shared with the game service.

namespace {

QString installed_dir() { return Paths::user_data_dir() + QStringLiteral("/modules"); }

QJsonObject entry_for(const QString &pair)
{
    const QJsonObject entry = Modules::catalog().value(pair).toObject();
    if (!entry.value(u"sha256").isString() || !entry.value(u"url").isString()
        || !entry.value(u"bytes").isDouble())
        return {};
    return entry;
}

} // namespace

QCoro::Task<bool> Modules::install(QObject *host, QString pair)
{
    const QJsonObject entry = entry_for(pair);
    if (entry.isEmpty())
        co_return false;
    const QString url = entry.value(u"url").toString();
    const QString allowed = Features::service_origin() + QStringLiteral("/kolvey/modules/");
    // The path must stay inside the module folder: no ".." segments (written out or encoded),
    // no other host.
    const QUrl parsed(url);
    const QString decoded = QUrl::fromPercentEncoding(parsed.path(QUrl::FullyEncoded).toUtf8());
    if (!url.startsWith(allowed) || !parsed.isValid() || url.contains(u'\\')
        || decoded.split(u'/').contains(QStringLiteral(".."))
        || parsed.host() != QUrl(Features::service_origin()).host())
        co_return false;
    if (!QDir().mkpath(installed_dir()))
        co_return false;

    const QString temp = installed_dir() + u'/' + pair + QStringLiteral(".download");
    HttpRequest request;
    request.url = parsed;
    request.timeout_ms = 120000;
    request.body_limit = qint64(entry.value(u"bytes").toDouble()) + 1024;
    request.download_to = temp;

    auto *http = new HttpClient(host);
    const HttpResult result = co_await http->send(request);
    http->deleteLater();

    if (!result.ok || result.status != 200 || !QFile::exists(temp)) {
        QFile::remove(temp);
        co_return false;
    }
    if (Files::sha256_file(temp) != entry.value(u"sha256").toString()) {
        QFile::remove(temp);
        co_return false;
    }
    if (!Files::rename_over(temp, installed_path(pair))) {
        QFile::remove(temp);
        co_return false;
    }
    co_return mount(pair);
}

