#include "save_writer.h"

#include <algorithm>

#include "files.h"

#include <QMetaObject>

#include <atomic>

namespace Files {

namespace {

// The shared writer once it exists; readers ask it for bytes still on their way to disk.
std::atomic<SaveWriter *> shared_writer{nullptr};

} // namespace

SaveWriter::SaveWriter()
    : worker([this] { run(); })
{
}

SaveWriter::~SaveWriter()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
    SaveWriter *self = this;
    shared_writer.compare_exchange_strong(self, nullptr);
}

SaveWriter &SaveWriter::shared()
{
    static SaveWriter writer;
    shared_writer.store(&writer);
    return writer;
}

void SaveWriter::write(const QString &path, const QByteArray &data, QObject *context, Done done)
{
    queue(Job{path, data, {}, {}}, context, std::move(done));
}

void SaveWriter::write_made(const QString &path, Make make, QObject *context, Done done)
{
    queue(Job{path, {}, std::move(make), {}}, context, std::move(done));
}

void SaveWriter::queue(Job job, QObject *context, Done done)
{
    const QString path = job.path;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A queued write of the same file that has not begun is dropped; its listeners hear the
        // outcome of this one.
        for (auto it = jobs.begin() + (writing ? 1 : 0); it != jobs.end(); ++it) {
            if (it->path == path) {
                job.listeners = std::move(it->listeners);
                jobs.erase(it);
                break;
            }
        }
        if (done)
            job.listeners.push_back({context, context != nullptr, std::move(done)});
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void SaveWriter::finish()
{
    std::unique_lock<std::mutex> guard(lock);
    drained.wait(guard, [this] { return jobs.empty(); });
}

bool SaveWriter::queued_bytes(const QString &path, QByteArray *out) const
{
    Make make;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = std::find_if(jobs.rbegin(), jobs.rend(),
                                     [&](const Job &job) { return job.path == path; });
        if (it == jobs.rend())
            return false;
        *out = it->data;
        make = it->make;
    }
    if (make)
        *out = make();
    return true;
}

void SaveWriter::finish_shared()
{
    if (SaveWriter *writer = shared_writer.load())
        writer->finish();
}

bool SaveWriter::queued_in_shared(const QString &path, QByteArray *out)
{
    const SaveWriter *writer = shared_writer.load();
    return writer && writer->queued_bytes(path, out);
}

void SaveWriter::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty())
            return;
        writing = true;
        const QString path = jobs.front().path;
        QByteArray data = jobs.front().data;
        const Make make = jobs.front().make;
        guard.unlock();
        if (make)
            data = make();
        // A save too large to be read back would replace the last good one with nothing.
        const bool ok = data.size() <= SAVE_LIMIT && write_atomically(path, data);
        guard.lock();
        std::vector<Listener> listeners = std::move(jobs.front().listeners);
        jobs.pop_front();
        writing = false;
        for (Listener &l : listeners) {
            // Delivered on the writer's own thread, where the context can be checked safely.
            QMetaObject::invokeMethod(
                this,
                [context = l.context, bound = l.bound, done = std::move(l.done), ok] {
                    if (!bound || context)
                        done(ok);
                },
                Qt::QueuedConnection);
        }
        if (jobs.empty())
            drained.notify_all();
    }
}

} // namespace Files
