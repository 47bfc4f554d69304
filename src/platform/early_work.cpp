#include "early_work.h"

#include <QThreadPool>

namespace EarlyWork {

namespace {

QThreadPool &pool()
{
    static QThreadPool *early = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *early;
}

} // namespace

void start(std::function<void()> job, int priority)
{
    pool().start(std::move(job), priority);
}

void keep(QObject *owner)
{
    if (!pool().parent())
        pool().setParent(owner);
}

} // namespace EarlyWork
