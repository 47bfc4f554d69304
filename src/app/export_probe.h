#pragma once

#include <QJsonObject>
#include <QStringList>

// The build self-check: mounts the module, checks the chapter data, the scene images and a few
// recordings, writes "export-probe.json" into the --qa-dir= folder and gives the exit code
// (0 only when everything is there and the report was written; 1 without a folder, without
// writing anything, and 1 when the report cannot be written).
namespace ExportProbe {

QJsonObject report();
int run(const QStringList &user_args);

} // namespace ExportProbe
