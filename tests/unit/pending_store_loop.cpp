// A child process for the pending-file crash test: writes a queue of 200 events for player 7
// under the save folder given as the only argument, over and over through the save writer, until
// it is killed. Prints "ready" once the first write is on disk.

#include "online/account_client.h"
#include "platform/save_writer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    AccountClient client;
    client.storage = app.arguments().at(1);
    client.pending_path = client.pending_file(7);
    for (int i = 0; i < 200; ++i)
        client.queue.append(QJsonObject{
            {"owner", 7},
            {"action", "answer"},
            {"body", QJsonObject{{"question", "market:0"}, {"answer", QString(40, QChar(u'ş'))}}},
            {"revision", 1}});
    for (qint64 n = 1;; ++n) {
        if (!client.save_queue())
            return 1;
        if (n == 1) {
            Files::SaveWriter::shared().finish();
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
