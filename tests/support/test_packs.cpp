/*
 * Writes a course and a resource list into a temporary folder, has rcc turn them into a pack, and
 * describes such a pack as catalog JSON. The pack has to be complete before catalog_for is called,
 * which reads its digest and size from disk.
 */
#include "test_packs.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace TestPacks {

QString build(const QString &dir, const QString &name, const QString &pair,
              const QByteArray &course)
{
    // Removed with both input files on every return, so the pack itself has to go to `dir`.
    QTemporaryDir work;
    const QString course_file = work.filePath(QStringLiteral("course.json"));
    QFile c(course_file);
    if (!c.open(QIODevice::WriteOnly))
        return {};
    c.write(course);
    c.close();
    const QString qrc = work.filePath(QStringLiteral("pack.qrc"));
    QFile q(qrc);
    if (!q.open(QIODevice::WriteOnly))
        return {};
    // The alias sets the path inside the pack. Both values enter the XML unescaped, so neither may
    // hold `&` or `<`.
    q.write(QStringLiteral(
                "<RCC><qresource prefix=\"/\"><file alias=\"modules/%1/course.json\">%2</file>"
                "</qresource></RCC>")
                .arg(pair, course_file)
                .toUtf8());
    q.close();
    QDir().mkpath(dir);
    const QString out = QDir(dir).filePath(name);
    // Blocks until rcc ends. A failed start or a crash gives a negative code, and so an empty path
    // too.
    const int rc = QProcess::execute(QStringLiteral(KOLVEY_RCC),
                                     {QStringLiteral("-binary"), QStringLiteral("--no-compress"),
                                      qrc, QStringLiteral("-o"), out});
    return rc == 0 ? out : QString();
}

QByteArray catalog_for(const QString &pair, const QString &pack, const QString &url)
{
    const QJsonObject entry{{QStringLiteral("sha256"), Files::sha256_file(pack)},
                            {QStringLiteral("url"), url},
                            {QStringLiteral("bytes"), double(QFileInfo(pack).size())}};
    return QJsonDocument(QJsonObject{{pair, entry}}).toJson(QJsonDocument::Compact);
}

} // namespace TestPacks
