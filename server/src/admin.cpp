#include "passwords.h"
#include "store.h"

#include "content/birth_date.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: kolvey-admin --db URL COMMAND …\n"
               "  add-user NAME [--teacher]          password read from standard input\n"
               "  set-password NAME                  password read from standard input\n"
               "  set-teacher NAME on|off\n"
               "  set-birth-date NAME YYYY-MM-DD     corrects a stored birth date\n"
               "  users\n"
               "  reports [--all]\n"
               "  resolve-report ID TEXT\n"
               "  publish-pack FILES PACK [ORIGIN]   copies PACK to FILES/kolvey/modules/ and "
               "updates its catalog\n"
               "  publish-apk FILES APK CODE NAME [PACKAGE] [ORIGIN]\n"
               "                                     copies the APK and writes "
               "FILES/kolvey/version-es-tr.json\n"
               "(publish-pack and publish-apk need no --db)\n",
               stderr);
    return 2;
}

// Text written by players, shown on one line: control characters (line breaks, tabs, terminal
// escapes) become spaces, so a message cannot fake further lines or drive the terminal.
QString one_line(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

QString read_password()
{
    QTextStream in(stdin);
    return in.readLine();
}

bool copy_over(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return Files::write_atomically(to, in.readAll());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString db_url;
    const qsizetype db_at = args.indexOf(QStringLiteral("--db"));
    if (db_at >= 0 && db_at + 1 < args.size()) {
        db_url = args.at(db_at + 1);
        args.remove(db_at, 2);
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    if (command == u"publish-pack") {
        if (args.size() < 2)
            return usage();
        const QString files = args.at(0), pack = args.at(1);
        const QString origin = args.value(2, QStringLiteral("https://kolvey.app"));
        const QString name = QFileInfo(pack).fileName();
        const QString pair = QFileInfo(pack).completeBaseName();
        const QString dir = files + QStringLiteral("/kolvey/modules");
        if (!QDir().mkpath(dir) || !copy_over(pack, dir + u'/' + name)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(pack));
            return 1;
        }
        QFile catalog_file(dir + QStringLiteral("/module_catalog.json"));
        QJsonObject catalog;
        if (catalog_file.open(QIODevice::ReadOnly))
            catalog = QJsonDocument::fromJson(catalog_file.readAll()).object();
        catalog_file.close();
        catalog.insert(
            pair,
            QJsonObject{{QStringLiteral("sha256"), Files::sha256_file(dir + u'/' + name)},
                        {QStringLiteral("url"),
                         QString(origin + QStringLiteral("/kolvey/modules/") + name)},
                        {QStringLiteral("bytes"), double(QFileInfo(dir + u'/' + name).size())}});
        if (!Files::write_atomically(catalog_file.fileName(),
                                     QJsonDocument(catalog).toJson(QJsonDocument::Compact)))
            return 1;
        std::printf("published %s\n", qPrintable(name));
        return 0;
    }
    if (command == u"publish-apk") {
        if (args.size() < 4)
            return usage();
        const QString files = args.at(0), apk = args.at(1);
        bool ok = false;
        const qint64 code = args.at(2).toLongLong(&ok);
        if (!ok || code <= 0 || code > 2100000000)
            return usage();
        const QString package = args.value(4, QStringLiteral("app.kolvey.game"));
        const QString origin = args.value(5, QStringLiteral("https://kolvey.app"));
        const QString target = files + QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk");
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !copy_over(apk, target))
            return 1;
        const QJsonObject manifest{
            {QStringLiteral("game"), QStringLiteral("kolvey")},
            {QStringLiteral("android"),
             QJsonObject{{QStringLiteral("available"), true},
                         {QStringLiteral("version_code"), double(code)},
                         {QStringLiteral("version_name"), args.at(3)},
                         {QStringLiteral("bytes"), double(QFileInfo(target).size())},
                         {QStringLiteral("sha256"), Files::sha256_file(target)},
                         {QStringLiteral("package"), package},
                         {QStringLiteral("apk_url"),
                          QString(origin +
                                  QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk"))}}}};
        if (!Files::write_atomically(files + QStringLiteral("/kolvey/version-es-tr.json"),
                                     QJsonDocument(manifest).toJson(QJsonDocument::Compact)))
            return 1;
        std::printf("published version %lld\n", code);
        return 0;
    }

    if (db_url.isEmpty())
        return usage();
    Store store;
    QString error;
    if (!store.open(db_url, &error) || !store.migrate(&error)) {
        std::fprintf(stderr, "kolvey-admin: %s\n", qPrintable(error));
        return 1;
    }
    try {
        auto find = [&](const QString &name) {
            auto user = store.user_by_name(name);
            if (!user)
                std::fprintf(stderr, "no user %s\n", qPrintable(name));
            return user;
        };
        if (command == u"add-user" && !args.isEmpty()) {
            const QString password = read_password();
            if (password.isEmpty()) {
                std::fputs("empty password\n", stderr);
                return 1;
            }
            const qint64 id = store.add_user(args.at(0), Passwords::hash(password.toUtf8()),
                                             args.contains(QStringLiteral("--teacher")));
            if (id == 0) {
                std::fputs("name taken\n", stderr);
                return 1;
            }
            std::printf("%lld\n", id);
            return 0;
        }
        if (command == u"set-password" && args.size() == 1) {
            const auto user = find(args.at(0));
            const QString password = read_password();
            if (!user || password.isEmpty())
                return 1;
            store.set_password(user->id, Passwords::hash(password.toUtf8()));
            return 0;
        }
        if (command == u"set-teacher" && args.size() == 2) {
            const auto user = find(args.at(0));
            if (!user)
                return 1;
            store.set_teacher(user->id, args.at(1) == u"on");
            return 0;
        }
        if (command == u"set-birth-date" && args.size() == 2) {
            const auto user = find(args.at(0));
            if (!user || !BirthDate::valid(args.at(1))) {
                std::fputs("not a valid date\n", stderr);
                return 1;
            }
            store.set_birth_date(user->id, args.at(1));
            return 0;
        }
        if (command == u"users") {
            for (const UserRow &u : store.users())
                std::printf("%lld\t%s\t%s\t%s\n", u.id, qPrintable(u.username),
                            u.teacher ? "teacher" : "-",
                            u.birth_date.isEmpty() ? "-" : qPrintable(u.birth_date));
            return 0;
        }
        if (command == u"reports") {
            for (const ReportRow &r : store.reports(!args.contains(QStringLiteral("--all")))) {
                std::printf(
                    "%lld\t%lld -> %lld\t%s\t%s\t%s\n", r.id, r.reporter, r.target,
                    qPrintable(QDateTime::fromSecsSinceEpoch(r.created_at).toString(Qt::ISODate)),
                    qPrintable(one_line(r.reason)),
                    r.resolved_at ? qPrintable(one_line(r.resolution)) : "open");
                // The chat that came with the report, one message per indented line.
                for (const MessageRow &m : store.report_messages(r.id))
                    std::printf("\t%lld\t%s\n", m.sender, qPrintable(one_line(m.text)));
            }
            return 0;
        }
        if (command == u"resolve-report" && args.size() >= 2) {
            const bool done = store.resolve_report(args.at(0).toLongLong(), args.mid(1).join(u' '),
                                                   QDateTime::currentSecsSinceEpoch());
            if (!done)
                std::fputs("no open report with that id\n", stderr);
            return done ? 0 : 1;
        }
    } catch (const StoreFailure &failure) {
        std::fprintf(stderr, "kolvey-admin: %s\n", failure.what());
        return 1;
    }
    return usage();
}
