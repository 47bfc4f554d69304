#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

// Language module packs: find the pack of a pair, verify it by the SHA-256 of the module
// catalog, mount it, read its course file, and download it from the game service when missing.
//
// Class-level only; the state (selected pair, parsed courses) lives for the whole process.
// Failures are false or empty results; nothing here shows or logs a message.
class Modules {
public:
    static inline QString selected_pair = QStringLiteral("es-tr");

    // "modules/<selected_pair>/<name>"; no test of existence.
    static QString asset(const QString &name);
    // The same as a resource path (":/modules/…") ready for QFile.
    static QString resource(const QString &name);
    static QJsonObject catalog();
    static QString native_path(const QString &pair = QStringLiteral("es-tr"));
    static QString installed_path(const QString &pair = QStringLiteral("es-tr"));
    static QString shipped_path(const QString &pair = QStringLiteral("es-tr"));
    static bool mount(const QString &pair = QStringLiteral("es-tr"));
    static QJsonObject data();
    // The pack file that was mounted for the pair in this process, or "".
    static QString mounted_file(const QString &pair);
    // Downloads, verifies, installs and mounts the pair's pack; the request lives under `host`.
    static QCoro::Task<bool> install(QObject *host, QString pair = QStringLiteral("es-tr"));

    // Where the catalog and the shipped copies are read from (resources by default); tests
    // point them at files on disk. An empty value restores the default.
    static void set_catalog_file(const QString &path);
    static void set_shipped_dir(const QString &dir);
    static void set_native_dir(const QString &dir);
    static void forget_courses(); // for tests
    // The whole download may take this long (120 s); tests shorten it. 0 restores the default.
    static int download_deadline_ms();
    static void set_download_deadline_ms(int ms);

    // For the download, which lives apart because it needs the network: the pair's catalog entry
    // when it is usable (else {}), its size, the digest check of a file against it, the name the
    // body is written to, and the folder of installed packs.
    static QJsonObject usable_entry(const QString &pair);
    static qint64 entry_size(const QJsonObject &entry);
    static bool entry_digest_matches(const QString &file, const QJsonObject &entry);
    static QString download_path(const QString &pair);
    static QString installed_folder();

    static constexpr const char *PACK_SUFFIX = ".rcc";
    static constexpr int DOWNLOAD_DEADLINE_MS = 120000;
    // The resource-pack format addresses its data with 32-bit offsets; no pack is larger.
    static constexpr qint64 MAX_PACK_BYTES = qint64(1) << 32;
};
