#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Files {

// Writes save files (the profile, the pending events) on a thread of its own, so that no fsync
// ever holds up a frame. Writes happen one at a time in the order they were asked for, each by
// Files::write_atomically. A write to a file that still waits for its turn is replaced by a later
// write to the same file, which takes the later place in the order; the callers of both hear the
// later outcome. A file read through Files::read_regular while its write waits in the shared
// writer reads as the queued bytes, so a reader never sees an older version than the one last
// handed over.
//
// A write of more than SAVE_LIMIT bytes fails and leaves the file as it was.
//
// The outcome reaches `done` on the thread that made the writer (the main thread for `shared`),
// unless `context` is gone by then. Destroying the writer finishes every queued write first, and
// the program calls `finish` on the shared writer before it ends, so nothing handed over is lost.
class SaveWriter : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool ok)>;

    SaveWriter();
    ~SaveWriter() override;

    // The one writer that the game's saves go through.
    static SaveWriter &shared();

    void write(const QString &path, const QByteArray &data, QObject *context = nullptr,
               Done done = {});
    // The same with the bytes made by `make` when their turn comes, on the writer's thread (or
    // by a reader of the queued bytes, on its own): a large save is then serialised off the
    // caller's thread. `make` must only read what it holds.
    using Make = std::function<QByteArray()>;
    void write_made(const QString &path, Make make, QObject *context = nullptr, Done done = {});
    // Blocks until every write handed over so far is on disk (or has failed).
    void finish();
    // The bytes of the newest write to `path` that is not finished yet; false when none is.
    bool queued_bytes(const QString &path, QByteArray *out) const;
    // `finish` on the shared writer, when it has been made.
    static void finish_shared();
    // queued_bytes of the shared writer; false while it has not been made.
    static bool queued_in_shared(const QString &path, QByteArray *out);

private:
    struct Listener {
        QPointer<QObject> context;
        bool bound = false; // a context was given: `done` is dropped once it is gone
        Done done;
    };
    struct Job {
        QString path;
        QByteArray data;
        Make make; // set when the bytes are still to be made
        std::vector<Listener> listeners;
    };
    void queue(Job job, QObject *context, Done done);

    void run();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable drained;
    // The front job is being written while `writing` holds; the rest wait in order.
    std::deque<Job> jobs;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};

} // namespace Files
