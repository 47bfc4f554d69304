/*
 * Runs one administration command per process: it takes the options out of the argument list,
 * reads the first remaining word as the command and leaves the rest as its operands. The two
 * publishing commands work on files alone and return before a database is opened. The others open
 * and migrate the store first, then each matching branch looks up its user or record, makes its
 * change and writes an audit record. A command that ends sessions deletes them in the store and,
 * when a live connection was given, marks them there as well. Exit codes are 0 for success, 1 for
 * a command that failed and 2 for wrong usage.
 */
#include "passwords.h"
#include "redis_live.h"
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
#include <optional>

namespace {

// Returns 2 so that callers can write "return usage()", which keeps a mistyped command apart from
// one that was understood but failed with 1.
int usage()
{
    std::fputs("usage: kolvey-admin --db URL [--live redis://HOST:PORT] COMMAND …\n"
               "  add-user NAME [--teacher]          password read from standard input\n"
               "  set-password NAME                  password read from standard input; ends\n"
               "                                     every session of the player\n"
               "  set-teacher NAME on|off\n"
               "  set-moderator NAME on|off\n"
               "  disable NAME | enable NAME         a disabled account cannot sign in\n"
               "  set-birth-date NAME YYYY-MM-DD     corrects a stored birth date\n"
               "  users\n"
               "  reports [--all]\n"
               "  resolve-report ID TEXT\n"
               "  held                               messages held for review\n"
               "  release ID | reject ID             delivers or drops a held message\n"
               "  audit [N]                          the last N (100) moderation and sign-in "
               "records\n"
               "  publish-pack FILES PACK [ORIGIN]   copies PACK to FILES/kolvey/modules/ and "
               "updates its catalog\n"
               "  publish-apk FILES APK CODE NAME [PACKAGE] [ORIGIN]\n"
               "                                     copies the APK and writes "
               "FILES/kolvey/version-es-tr.json\n"
               "(publish-pack and publish-apk need no --db; --live marks ended sessions for the\n"
               "service processes sharing that Redis at once, without it they notice within a "
               "second)\n",
               stderr);
    return 2;
}

// Text written by players, shown on one line: control characters (line breaks, tabs, terminal
// escapes, invisible format characters) are written as escapes, so a name or a message can
// neither fake further lines nor drive the terminal, and the moderator still sees they are there.
QString escaped(const QString &text)
{
    // Works on one UTF-16 unit at a time and reserves the unescaped length, which is enough unless
    // something has to be escaped.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (category == QChar::Other_Control || category == QChar::Other_Format ||
                 category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// A name as sign-in takes it: trimmed, 1 to 64 characters, and no control or invisible
// characters, which would make two names look the same or break the lines they are shown on.
bool acceptable_name(const QString &name)
{
    // The length is counted in UTF-16 units after trimming, the same limit of 64 that sign-in
    // applies. Text with a lone surrogate is refused here as well, since it is not valid UTF-16.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 64 || !trimmed.isValidUtf16())
        return false;
    for (const QChar c : trimmed) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// "on" or "off" exactly; anything else is refused rather than read as off.
std::optional<bool> switch_value(const QString &text)
{
    if (text == u"on")
        return true;
    if (text == u"off")
        return false;
    // The message is printed here, so a caller that gets no value only has to return its exit
    // code.
    std::fputs("give on or off\n", stderr);
    return std::nullopt;
}

// Reads a single line without its line ending; spaces at either end stay part of the password. At
// the end of input the result is empty, which both callers refuse.
QString read_password()
{
    QTextStream in(stdin);
    return in.readLine();
}

// Reads the whole source into memory and hands it to an atomic write, so a reader of the target
// meets either the old content or the new. If the source cannot be opened, the target is left
// untouched.
bool copy_over(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return Files::write_atomically(to, in.readAll());
}

} // namespace

// The order matters: options first, then the publishing commands, then the database, then the live
// state, and only then the commands that change accounts or messages.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString db_url;
    const qsizetype db_at = args.indexOf(QStringLiteral("--db"));
    if (db_at >= 0 && db_at + 1 < args.size()) {
        db_url = args.at(db_at + 1);
        // Option and value are removed together, so the pair may stand anywhere on the command
        // line and the operand counts checked below are not disturbed.
        args.remove(db_at, 2);
    }
    QString live_url;
    const qsizetype live_at = args.indexOf(QStringLiteral("--live"));
    if (live_at >= 0 && live_at + 1 < args.size()) {
        live_url = args.at(live_at + 1);
        args.remove(live_at, 2);
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    // Handled before the database is opened, since publishing needs nothing but the file tree.
    if (command == u"publish-pack") {
        if (args.size() < 2)
            return usage();
        const QString files = args.at(0), pack = args.at(1);
        const QString origin = args.value(2, QStringLiteral("https://kolvey.app"));
        const QString name = QFileInfo(pack).fileName();
        // The catalog key is the file name without its last suffix: a pack called es-tr.zip is
        // listed as es-tr, and a.b.zip as a.b.
        const QString pair = QFileInfo(pack).completeBaseName();
        const QString dir = files + QStringLiteral("/kolvey/modules");
        // The pack is copied before the catalog is touched, because the hash and size listed below
        // are read from the published copy and not from the source.
        if (!QDir().mkpath(dir) || !copy_over(pack, dir + u'/' + name)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(pack));
            return 1;
        }
        QFile catalog_file(dir + QStringLiteral("/module_catalog.json"));
        QJsonObject catalog;
        // On the first publication there is no catalog yet; the object then stays empty and the
        // file is created by the write below.
        if (catalog_file.open(QIODevice::ReadOnly))
            catalog = QJsonDocument::fromJson(catalog_file.readAll()).object();
        catalog_file.close();
        // Inserting under an existing key replaces that entry, so publishing a pack again updates
        // its hash and size and leaves the entries of other packs alone.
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
        // Text that is not a whole number leaves ok false. Both ends of the range are checked: 0
        // is refused, 1 and 2100000000 are accepted, 2100000001 is refused.
        if (!ok || code <= 0 || code > 2100000000)
            return usage();
        // The optional operands go by position, so an origin can only be given together with a
        // package name before it.
        const QString package = args.value(4, QStringLiteral("app.kolvey.game"));
        const QString origin = args.value(5, QStringLiteral("https://kolvey.app"));
        const QString target = files + QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk");
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !copy_over(apk, target))
            return 1;
        // Size and hash are taken from the copied file, so the manifest describes exactly what
        // will be downloaded.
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
        // Written last: a new version is announced only once its APK is in place, and a copy that
        // fails leaves the earlier manifest standing.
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
    // The schema is brought up to date on every run, before any command reads or writes a row.
    // Migration is tried only if opening succeeded, so the error printed belongs to the step that
    // failed.
    if (!store.open(db_url, &error) || !store.migrate(&error)) {
        std::fprintf(stderr, "kolvey-admin: %s\n", qPrintable(error));
        return 1;
    }
    // Stays null without --live; end_sessions tests for that before it leaves marks.
    std::unique_ptr<RedisLive> live;
    if (!live_url.isEmpty()) {
        QString host;
        int port = 0;
        if (!RedisLive::parse_url(live_url, &host, &port))
            return usage();
        live = std::make_unique<RedisLive>([] { return QDateTime::currentMSecsSinceEpoch(); }, 20,
                                           host, port);
        // Checked before any command runs, so an unreachable Redis stops the program while nothing
        // has been changed yet.
        if (!live->connected()) {
            std::fprintf(stderr, "kolvey-admin: cannot reach Redis at %s\n", qPrintable(live_url));
            return 1;
        }
    }
    // Read once, so a resolved report and its audit record carry the same time.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Every change made here is recorded, with the command as given (passwords come from
    // standard input and never appear in it).
    const auto record = [&](const QString &action, qint64 target, const QString &detail = {}) {
        // The branches call this after their change has gone through, so a refused command leaves
        // no record.
        store.add_audit({0, now, 0, QStringLiteral("kolvey-admin"), action, target, detail, {}});
    };
    // Sessions end in the database, and, with --live, by the same mark a sign-out leaves, so
    // that every process drops them at once.
    const auto end_sessions = [&](qint64 uid) {
        // The database comes first. A service process that meets a mark asks the database again,
        // and by then the session must be gone from it. The hashes returned are the keys under
        // which the marks are left, each for 60 s.
        const QStringList hashes = store.end_sessions(uid);
        if (live)
            for (const QString &hash : hashes)
                live->revoke_session(hash, 60000);
    };
    try {
        auto find = [&](const QString &name) {
            auto user = store.user_by_name(name);
            // Says itself that the name is unknown, so callers only need to return 1. The name is
            // escaped because it goes to the terminal.
            if (!user)
                std::fprintf(stderr, "no user %s\n", qPrintable(escaped(name)));
            return user;
        };
        if (command == u"add-user" && !args.isEmpty()) {
            if (!acceptable_name(args.at(0))) {
                std::fputs("not a name sign-in accepts (1 to 64 characters, no control "
                           "characters)\n",
                           stderr);
                return 1;
            }
            const QString password = read_password();
            if (password.isEmpty()) {
                std::fputs("empty password\n", stderr);
                return 1;
            }
            const bool teacher = args.contains(QStringLiteral("--teacher"));
            const qint64 id =
                store.add_user(args.at(0), Passwords::hash(password.toUtf8()), teacher);
            // An id of 0 means that no account was made because the name exists already.
            if (id == 0) {
                std::fputs("name taken\n", stderr);
                return 1;
            }
            record(QStringLiteral("add_user"), id, teacher ? QStringLiteral("teacher") : QString());
            std::printf("%lld\n", id);
            return 0;
        }
        if (command == u"set-password" && args.size() == 1) {
            const auto user = find(args.at(0));
            const QString password = read_password();
            if (!user || password.isEmpty())
                return 1;
            // The new password is stored before the sessions end. The other way round, someone
            // could sign in with the old password between the two steps and keep that session.
            store.set_password(user->id, Passwords::hash(password.toUtf8()));
            end_sessions(user->id);
            record(QStringLiteral("set_password"), user->id);
            return 0;
        }
        if ((command == u"set-teacher" || command == u"set-moderator") && args.size() == 2) {
            const auto on = switch_value(args.at(1));
            // The user is looked up only after the switch was understood, so a wrong value gives
            // one message and not two.
            const auto user = on ? find(args.at(0)) : std::nullopt;
            if (!user)
                return 1;
            if (command == u"set-teacher")
                store.set_teacher(user->id, *on);
            else
                store.set_moderator(user->id, *on);
            // The audit action is the command with underscores, for instance set_moderator, and
            // the detail is the on or off that was given.
            record(QString(command).replace(u'-', u'_'), user->id, args.at(1));
            return 0;
        }
        if ((command == u"disable" || command == u"enable") && args.size() == 1) {
            const auto user = find(args.at(0));
            if (!user)
                return 1;
            // The account is closed before its sessions end, so that no sign-in between the two
            // steps leaves a session behind. Enabling restores no sessions; the player signs in
            // again.
            store.set_disabled(user->id, command == u"disable");
            if (command == u"disable")
                end_sessions(user->id);
            record(command, user->id);
            return 0;
        }
        if (command == u"set-birth-date" && args.size() == 2) {
            const auto user = find(args.at(0));
            const QString &date = args.at(1);
            const QString today = QDate::currentDate().toString(Qt::ISODate);
            if (!user)
                return 1;
            // Validity is tested first, as the other two tests need a well-formed date. ISO dates
            // run from year to day with fixed widths, so comparing them as text orders them by
            // time: 2010-03-09 sorts before 2010-03-10. An age of 120 still passes, 121 does not.
            if (!BirthDate::valid(date) || date > today || BirthDate::age(date, today) > 120) {
                std::fputs("not a valid date (YYYY-MM-DD, not after today)\n", stderr);
                return 1;
            }
            store.set_birth_date(user->id, date);
            record(QStringLiteral("set_birth_date"), user->id, date);
            return 0;
        }
        if (command == u"users") {
            for (const UserRow &u : store.users()) {
                QStringList flags;
                if (u.teacher)
                    flags << QStringLiteral("teacher");
                if (u.moderator)
                    flags << QStringLiteral("moderator");
                if (u.disabled)
                    flags << QStringLiteral("disabled");
                if (u.rejected_messages > 0)
                    flags << QStringLiteral("rejected:%1").arg(u.rejected_messages);
                // Empty columns are printed as a dash, so each line keeps its four tab-separated
                // fields.
                std::printf("%lld\t%s\t%s\t%s\n", u.id, qPrintable(escaped(u.username)),
                            flags.isEmpty() ? "-" : qPrintable(flags.join(u',')),
                            u.birth_date.isEmpty() ? "-" : qPrintable(u.birth_date));
            }
            return 0;
        }
        if (command == u"reports") {
            for (const ReportRow &r : store.reports(!args.contains(QStringLiteral("--all")))) {
                // The last column holds the resolution, or the word open while resolved_at is
                // still zero.
                std::printf(
                    "%lld\t%lld -> %lld\t%s\t%s\t%s\n", r.id, r.reporter, r.target,
                    qPrintable(QDateTime::fromSecsSinceEpoch(r.created_at).toString(Qt::ISODate)),
                    qPrintable(escaped(r.reason)),
                    r.resolved_at ? qPrintable(escaped(r.resolution)) : "open");
                // The chat that came with the report, one message per indented line.
                for (const MessageRow &m : store.report_messages(r.id))
                    std::printf("\t%lld\t%s%s\n", m.sender, m.held ? "[held] " : "",
                                qPrintable(escaped(m.text)));
            }
            return 0;
        }
        if (command == u"resolve-report" && args.size() >= 2) {
            // Everything after the id is joined with single spaces, so the text needs no quotes:
            // "resolve-report 7 no action" stores "no action".
            const QString resolution = args.mid(1).join(u' ');
            const bool done = store.resolve_report(args.at(0).toLongLong(), resolution, now);
            if (!done) {
                std::fputs("no open report with that id\n", stderr);
                return 1;
            }
            // The target is 0 because the record concerns a report and not a player; the report's
            // number stands in the detail. Both values are filled in by one call, so a %1 inside
            // the resolution is not replaced.
            record(QStringLiteral("resolve_report"), 0,
                   QStringLiteral("report %1: %2").arg(args.at(0), resolution));
            return 0;
        }
        if (command == u"held") {
            // The first column is the id that release and reject take. A dash stands for a message
            // sent while its sender was in no room.
            for (const HeldRow &m : store.held_messages())
                std::printf(
                    "%lld\t%lld %s -> %lld %s\t%s\t%s\t%s\n", m.id, m.sender,
                    qPrintable(escaped(m.sender_name)), m.recipient,
                    qPrintable(escaped(m.recipient_name)),
                    m.room.isEmpty() ? "-" : qPrintable(m.room),
                    qPrintable(QDateTime::fromSecsSinceEpoch(m.created_at).toString(Qt::ISODate)),
                    qPrintable(escaped(m.text)));
            return 0;
        }
        if ((command == u"release" || command == u"reject") && args.size() == 1) {
            bool number = false;
            const qint64 id = args.at(0).toLongLong(&number);
            // The store is asked only if the whole operand is a number; 12x ends in the same
            // message as an id that is not held. The row returned supplies the sender, recipient
            // and text for the record.
            const auto row = !number                 ? std::nullopt
                             : command == u"release" ? store.release_message(id)
                                                     : store.reject_message(id);
            if (!row) {
                std::fputs("no held message with that id\n", stderr);
                return 1;
            }
            // Recorded against the sender, whose message was judged. The text is filled in last,
            // so a percent sign followed by a digit in it is not taken for a placeholder.
            record(
                command == u"release" ? QStringLiteral("release_message")
                                      : QStringLiteral("reject_message"),
                row->sender,
                QStringLiteral("message %1 to %2: %3").arg(id).arg(row->recipient).arg(row->text));
            return 0;
        }
        if (command == u"audit" && args.size() <= 1) {
            // Text that is not a number converts to 0 and is refused by the next test, together
            // with negative counts.
            const int limit = args.isEmpty() ? 100 : args.at(0).toInt();
            if (limit <= 0)
                return usage();
            for (const AuditRow &a : store.audit(limit))
                std::printf("%lld\t%s\t%s\t%s\t%lld\t%s\t%s\n", a.id,
                            qPrintable(QDateTime::fromSecsSinceEpoch(a.at).toString(Qt::ISODate)),
                            qPrintable(escaped(a.actor)), qPrintable(a.action), a.target_id,
                            a.address.isEmpty() ? "-" : qPrintable(escaped(a.address)),
                            qPrintable(escaped(a.detail)));
            return 0;
        }
    } catch (const StoreFailure &failure) {
        // A store failure in whichever command was running ends here with its reason and exit code
        // 1.
        std::fprintf(stderr, "kolvey-admin: %s\n", failure.what());
        return 1;
    }
    // Reached by an unknown command or a wrong number of operands, since each branch above returns
    // once its condition matches.
    return usage();
}
