/*
 * Starts the server process: it reads the command line into one ServiceOptions value, hands that
 * to Service::start() and then runs Qt's event loop. The options are checked before the service is
 * built, so an unusable --listen, or neither --db nor --files, ends the run early. Exit code 2
 * means unusable arguments and 1 means that the service could not start.
 */
#include "epoll_dispatcher.h"
#include "service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // With a thousand connections open, Qt's dispatchers (its own and the GLib one) spend their
    // time walking every socket on every turn of the loop; this one asks epoll for the ready ones.
    QCoreApplication::setEventDispatcher(new EpollDispatcher);
    // Building the application object installs a default dispatcher if none is set, so the call
    // above has to come first. Qt takes ownership of the dispatcher, which is why nothing here
    // deletes it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kolvey-service"));
    // Writing to a socket whose peer has gone raises SIGPIPE, which by default ends the process.
    // With the signal ignored the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Kolvey game service: account, game and social API and the static files."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("listen"),
                      QStringLiteral("Address and port, e.g. 127.0.0.1:8787."),
                      QStringLiteral("host:port"), QStringLiteral("127.0.0.1:8787")});
    parser.addOption({QStringLiteral("db"),
                      QStringLiteral("sqlite:PATH or postgresql://user@host:port/db."),
                      QStringLiteral("url")});
    parser.addOption({QStringLiteral("files"),
                      QStringLiteral("Folder of the static files (holds kolvey/…)."),
                      QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("course"),
         QStringLiteral("The es-tr module pack (default: files/kolvey/modules/es-tr.rcc)."),
         QStringLiteral("pack")});
    parser.addOption({QStringLiteral("catalog"),
                      QStringLiteral("Module catalog of the pack (default: beside it)."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("content-revision"),
                      QStringLiteral("Highest chapter whose events are accepted (1-8)."),
                      QStringLiteral("n"), QStringLiteral("8")});
    parser.addOption({QStringLiteral("origin"),
                      QStringLiteral("Web origin allowed to use the session cookie (repeatable)."),
                      QStringLiteral("origin")});
    parser.addOption({QStringLiteral("room-capacity"), QStringLiteral("Players per room."),
                      QStringLiteral("n"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("event-rate"),
                      QStringLiteral("Scoring events a player may send per 10 s."),
                      QStringLiteral("n"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("max-connections"), QStringLiteral("Open connections in all."),
                      QStringLiteral("n"), QStringLiteral("8192")});
    parser.addOption({QStringLiteral("connections-per-address"),
                      QStringLiteral("Open connections per client address (0: no cap)."),
                      QStringLiteral("n"), QStringLiteral("256")});
    parser.addOption({QStringLiteral("request-timeout-ms"),
                      QStringLiteral("Time a client has to send a whole request."),
                      QStringLiteral("ms"), QStringLiteral("10000")});
    parser.addOption(
        {QStringLiteral("behind-proxy"),
         QStringLiteral("Take the client address from X-Real-IP of a proxy on loopback.")});
    parser.addOption(
        {QStringLiteral("live"),
         QStringLiteral("Live state: memory (one process) or redis://host:port (shared)."),
         QStringLiteral("url"), QStringLiteral("memory")});
    // Does not return for --help or an unknown option, but exits the process. The values are still
    // unchecked text after this call.
    parser.process(app);

    ServiceOptions options;
    const QString listen = parser.value(QStringLiteral("listen"));
    // The last colon splits host from port, so an IPv6 address keeps its own colons: ::1:8787
    // gives ::1 and 8787.
    const qsizetype colon = listen.lastIndexOf(u':');
    bool port_ok = false;
    options.address = QHostAddress(listen.left(colon));
    options.port = quint16(listen.mid(colon + 1).toUInt(&port_ok));
    // An index of 0 means an empty host and -1 means no colon at all. QHostAddress parses numeric
    // addresses and looks up no names, so localhost:8787 is refused here as well.
    if (colon <= 0 || !port_ok || options.address.isNull()) {
        std::fprintf(stderr, "kolvey-service: --listen wants host:port\n");
        return 2;
    }
    options.files = parser.value(QStringLiteral("files"));
    options.database = parser.value(QStringLiteral("db"));
    if (options.database.isEmpty()) {
        if (options.files.isEmpty()) {
            std::fprintf(stderr, "kolvey-service: give --db or --files\n");
            return 2;
        }
        // The embedded default: one SQLite file beside the public folder.
        options.database = QStringLiteral("sqlite:") + QFileInfo(options.files).absolutePath() +
                           QStringLiteral("/kolvey.db");
    }
    options.course_pack = parser.value(QStringLiteral("course"));
    options.catalog = parser.value(QStringLiteral("catalog"));
    // toInt() gives 0 for text that is not a number, so abc ends up as 1, while 12 is cut to 8.
    // The limits below have floors of their own in the same way.
    options.content_revision =
        std::clamp(parser.value(QStringLiteral("content-revision")).toInt(), 1, 8);
    options.room_capacity = std::max(1, parser.value(QStringLiteral("room-capacity")).toInt());
    options.events_per_10s = std::max(1, parser.value(QStringLiteral("event-rate")).toInt());
    options.max_connections = std::max(1, parser.value(QStringLiteral("max-connections")).toInt());
    options.connections_per_address =
        std::max(0, parser.value(QStringLiteral("connections-per-address")).toInt());
    options.request_ms = std::max(100, parser.value(QStringLiteral("request-timeout-ms")).toInt());
    options.trust_proxy = parser.isSet(QStringLiteral("behind-proxy"));
    // Assigned only when the option was given, so that otherwise the origins ServiceOptions starts
    // with stay in place.
    if (parser.isSet(QStringLiteral("origin")))
        options.origins = parser.values(QStringLiteral("origin"));
    options.live = parser.value(QStringLiteral("live"));

    // Declared after app, so it is destroyed first, while the application object still exists.
    Service service;
    QString error;
    if (!service.start(options, &error)) {
        std::fprintf(stderr, "kolvey-service: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("kolvey-service listening on %s:%u\n", qPrintable(options.address.toString()),
                unsigned(service.port()));
    // Output to a pipe or file is buffered in blocks; without the flush, a supervisor waiting for
    // this line might not see it while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
