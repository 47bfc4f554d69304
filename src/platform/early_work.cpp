/*
 * Runs early jobs on two pools of one thread each, so jobs within a pool follow one another while
 * the two pools run side by side.
 */
#include "early_work.h"

#include <QThreadPool>

namespace EarlyWork {

namespace {

QThreadPool *single_thread()
{
    auto *p = new QThreadPool;
    p->setMaxThreadCount(1);
    return p;
}

QThreadPool &pool()
{
    static QThreadPool *early = single_thread();
    return *early;
}

QThreadPool &beside()
{
    static QThreadPool *other = single_thread();
    return *other;
}

} // namespace

void start(std::function<void()> job, int priority)
{
    pool().start(std::move(job), priority);
}

void start_beside(std::function<void()> job)
{
    beside().start(std::move(job));
}

void keep(QObject *owner)
{
    // A pool that already has a parent keeps it, so a second call changes nothing.
    for (QThreadPool *p : {&pool(), &beside()})
        if (!p->parent())
            p->setParent(owner);
}

} // namespace EarlyWork
