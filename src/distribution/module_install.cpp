#include "modules.h"

#include "platform/features.h"
#include "platform/files.h"
#include "platform/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

// The download half of the modules: it needs the network, so it lives in the game's core library
// while the rest of `Modules` (reading and mounting a pack) is shared with the game service.

QCoro::Task<bool> Modules::install(QObject *host, QString pair)
{
    const QJsonObject entry = Modules::usable_entry(pair);
    if (entry.isEmpty())
        co_return false;
    const QString url = entry.value(u"url").toString();
    const QString allowed = Features::service_origin() + QStringLiteral("/kolvey/modules/");
    // The path must stay inside the module folder: no ".." segments (written out or encoded),
    // no other host.
    const QUrl parsed(url);
    const QString decoded = QUrl::fromPercentEncoding(parsed.path(QUrl::FullyEncoded).toUtf8());
    if (!url.startsWith(allowed) || !parsed.isValid() || url.contains(u'\\') ||
        decoded.split(u'/').contains(QStringLiteral("..")) ||
        parsed.host() != QUrl(Features::service_origin()).host())
        co_return false;
    if (!QDir().mkpath(Modules::installed_folder()))
        co_return false;

    const QString temp = Modules::download_path(pair);
    // The body is written through this name: a link or a special file standing there would send
    // it elsewhere or block the writes.
    const QFileInfo existing(temp);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        QFile::remove(temp);
    // Held until the attempt ends: a second copy of the game does not download over this one,
    // and the clean-up at start-up leaves the file alone.
    const Files::Lock lock = Files::Lock::take(temp, true);
    if (!lock.held())
        co_return false;
    HttpRequest request;
    request.url = parsed;
    // The time-out is a deadline over the whole transfer: a server that keeps sending a byte
    // now and then must not keep the attempt going for ever.
    request.timeout_ms = Modules::download_deadline_ms();
    request.deadline_ms = Modules::download_deadline_ms();
    request.body_limit = Modules::entry_size(entry) + 1024;
    request.expected_size = Modules::entry_size(entry);
    request.download_to = temp;

    auto *http = new HttpClient(host);
    const HttpResult result = co_await http->send(request);
    http->deleteLater();

    if (!result.ok || result.status != 200 || !QFile::exists(temp)) {
        QFile::remove(temp);
        co_return false;
    }
    if (!Modules::entry_digest_matches(temp, entry)) {
        QFile::remove(temp);
        co_return false;
    }
    if (!Files::rename_over(temp, installed_path(pair))) {
        QFile::remove(temp);
        co_return false;
    }
    co_return mount(pair);
}
