// A child process for the write-before-send test: signs in as "ana" at the service origin given
// as the second argument, with the save folder given as the first, makes one scoring event and
// goes on running until it is killed. As in the game, a save of the profile is under way on the
// save writer when the event is made.

#include "online/account_client.h"
#include "platform/save_writer.h"

#include <QCoreApplication>
#include <QCoroTask>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3)
        return 2;
    AccountClient client;
    client.enabled = true;
    client.qa_mode = true;
    client.storage = app.arguments().at(1);
    client.set_origin(app.arguments().at(2));
    if (!QCoro::waitFor(client.login(QStringLiteral("ana"), QStringLiteral("secreto")))
             .value(u"ok")
             .toBool())
        return 1;
    Files::SaveWriter::shared().write(client.storage + QStringLiteral("/profile.json"),
                                      QByteArray(8 << 20, '{'));
    client.event(QStringLiteral("word_answer"),
                 {{QStringLiteral("word"), QStringLiteral("elma")},
                  {QStringLiteral("choice"), QStringLiteral("manzana")},
                  {QStringLiteral("hint"), false}});
    return app.exec();
}
