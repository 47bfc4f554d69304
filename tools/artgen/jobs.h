#pragma once

#include "paint_kit.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// One picture (or table) the generator writes, painted independently of all others so that jobs
// can run on worker threads. `run` writes its files under the output folder and returns false
// with a message on stderr when a file cannot be written.
struct Job {
    QString name;
    std::function<bool(const QString &out_dir)> run;
};

namespace Jobs {

// Writes `image` to `out_dir/relative` (creating folders), as PNG.
bool save(const QImage &image, const QString &out_dir, const QString &relative);
bool save_text(const QByteArray &bytes, const QString &out_dir, const QString &relative);

// Keeps the layout a job painted (Kit's record) under the picture's name, for the layout table.
void keep_layout(const QString &picture, const QList<Kit::Placed> &placed);
// The layout table of every picture painted so far, as JSON: {picture: [{kind, name, rect}]}.
QByteArray layout_table();

void add_avatar_jobs(std::vector<Job> &jobs);
void add_keeper_jobs(std::vector<Job> &jobs);
void add_vehicle_jobs(std::vector<Job> &jobs);
void add_interior_jobs(std::vector<Job> &jobs);
void add_district_jobs(std::vector<Job> &jobs);

} // namespace Jobs
