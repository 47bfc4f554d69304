#pragma once

#include <QByteArray>
#include <QString>

// Builds real resource packs (rcc -binary) for module tests.
namespace TestPacks {

// Writes `dir/<name>` as a pack holding "modules/<pair>/course.json" with `course` as its
// content. Returns the pack's path, or "" when rcc failed.
QString build(const QString &dir, const QString &name, const QString &pair,
              const QByteArray &course);

// A catalog with one entry for `pair` describing `pack` (its digest and size) and `url`.
QByteArray catalog_for(const QString &pair, const QString &pack, const QString &url);

} // namespace TestPacks
