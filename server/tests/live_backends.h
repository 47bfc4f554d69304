#pragma once

#include "live.h"
#include "redis_live.h"

#include <QtTest>

#include <functional>
#include <memory>

// The two live stores that the live-state tests run on, one data row each: in memory, and in the
// Redis that with-redis.sh starts (its URL in KOLVEY_TEST_LIVE).
namespace live_backends {

inline void rows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("memory") << QStringLiteral("memory");
    QTest::newRow("redis") << QStringLiteral("redis");
}

// The store of `backend` on `clock`; nullptr when it is Redis and none is given. `fresh`
// empties the Redis first.
inline std::unique_ptr<Live> make(const QString &backend, std::function<qint64()> clock,
                                  int capacity, bool fresh = true)
{
    if (backend == u"memory")
        return std::make_unique<MemoryLive>(std::move(clock), capacity);
    QString host;
    int port = 0;
    if (!RedisLive::parse_url(qEnvironmentVariable("KOLVEY_TEST_LIVE"), &host, &port))
        return nullptr;
    auto redis = std::make_unique<RedisLive>(std::move(clock), capacity, host, port);
    if (fresh)
        redis->clear_all();
    return redis;
}

} // namespace live_backends
