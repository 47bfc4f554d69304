#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

class QThread;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeout_ms = 15000;              // the transfer fails after this long without any data
    int deadline_ms = -1;                // when set, the whole exchange fails after this long
    qint64 body_limit = 8 * 1024 * 1024; // bytes of response body; the transfer fails past it
    QString download_to;                 // when set, the body goes to this file instead of memory
    // When set, a body of any other size is a failure. Qt's HTTP reader takes a chunk size that
    // is not a number for the last chunk, and depending on timing a connection closed inside a
    // chunk for the end of the body, both without error; a caller that knows the size (a pack
    // download) closes that gap with this.
    qint64 expected_size = -1;
};

struct HttpResult {
    bool ok = false; // the exchange completed (any HTTP status) within the limits, body whole
    int status = 0;
    QByteArray body;
    // Why it failed: "timeout" (no data for timeout_ms, or the deadline passed), "body_limit",
    // "truncated" (fewer bytes than the reply announced), "wrong_size" (not `expected_size`),
    // "cancelled", "file", or Qt's text.
    QString error;
};

// One HTTP exchange per call, awaited by the caller's coroutine while the caller's loop goes on.
// Redirects are never followed (a 3xx is an answer like any other). Every failure comes back as
// a result, never as an exception. Destroying the client aborts its requests, and their callers
// resume with error "cancelled".
//
// The transfers run on a thread of the client's own (on the web, where there is none, on the
// caller's), which reads each answer as it comes and stops it at its body limit at once: a
// caller busy with a long frame never leaves an answer piling up in memory unread.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    QCoro::Task<HttpResult> send(HttpRequest request);

    int in_flight() const { return int(waiting.size()); }

    // What Qt may hold of one answer before the transfer thread has read it.
    static constexpr qint64 READ_BUFFER = 64 * 1024;

private:
    class Transfers *transfers;
    QThread *network = nullptr; // null where the transfers run on this object's thread
    QSet<class ReplyWaiter *> waiting;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
