#pragma once

#include <QString>

// Where things live on disk: the user-data directory, the executable's folder and, for a run
// from the build tree, the project folder. Tests may point the user-data directory elsewhere.
class Paths {
public:
    static QString user_data_dir();
    static void set_user_data_dir(const QString &dir); // empty restores the platform default
    static QString executable_dir();
    // The project (source) folder of a development run, or "" outside one. A build tree marks
    // itself with a file "kolvey-dev-run" beside the executables that names the project folder.
    static QString project_dir();
    static void set_project_dir(const QString &dir);
    // The folder that holds the project folder ("" outside a development run). A path, not a
    // lookup: it holds whether or not the folders exist yet.
    static QString project_parent();
};
