/*
 * Serves bodies registered by path over a loopback HTTP server; its single route logs the path of
 * a request and then looks it up, giving 404 for one not registered.
 */
#include "fixture_server.h"

#include <QHttpServerResponse>

FixtureServer::FixtureServer()
{
    server.route(QStringLiteral("/<arg>"), [this](const QUrl &, const QHttpServerRequest &request) {
        const QString path = request.url().path();
        seen << path;
        const auto it = answers.constFind(path);
        if (it == answers.constEnd())
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        QHttpServerResponse response(it->type, it->body,
                                     QHttpServerResponder::StatusCode(it->status));
        return response;
    });
    // Port 0 asks the system for a free port; the result is kept for origin().
    port = server.listen(QHostAddress::LocalHost, 0);
}

QString FixtureServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void FixtureServer::serve(const QString &path, const QByteArray &body, int status,
                          const QByteArray &content_type)
{
    // Registering a path again replaces its earlier answer.
    answers.insert(path, {body, status, content_type});
}
