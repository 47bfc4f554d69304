// Cost of writing the pending events file (done after every scoring action while signed in):
// a queue of 1,000 answer events written whole, by temporary name and rename, with the sync to
// disk. Prints the median and the worst wall time over many writes.
//
//   kolvey_bench_account_queue [runs]

#include "online/account_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    AccountClient client;
    client.storage = dir.path();
    client.pending_path = client.pending_file(7);
    for (int i = 0; i < 1000; ++i)
        client.queue.append(QJsonObject{
            {QStringLiteral("owner"), 7},
            {QStringLiteral("action"), QStringLiteral("answer")},
            {QStringLiteral("body"),
             QJsonObject{{QStringLiteral("question"), QStringLiteral("market:%1").arg(i % 3)},
                         {QStringLiteral("answer"), QStringLiteral("Bir ekmek, lütfen.")},
                         {QStringLiteral("event_id"),
                          QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                         {QStringLiteral("round_id"), QStringLiteral("r1")}}},
            {QStringLiteral("revision"), 1}});
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        if (!client.save_queue()) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("pending file, 1000 events: median %.2f ms, worst %.2f ms over %d writes\n",
                ms[ms.size() / 2], ms.back(), runs);
    return 0;
}
