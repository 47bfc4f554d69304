#pragma once

#include <QCoroTask>

#include <QObject>
#include <QString>

class MainV2;
class QaProbe;

// What the QA probe drives on the root screen besides the root's own invokable operations: the
// actions that answer a conversation step or send a chat line as a player would, and the
// invokable hooks of the online layer that a script calls by name. Every hook does nothing
// outside QA mode. Made by the root screen for the probe and owned by the root screen.
class QaActions : public QObject {
    Q_OBJECT
public:
    explicit QaActions(MainV2 &root);

    // Registers the actions with the probe and this object as a target of its "call" steps.
    void attach(QaProbe *probe);

    // Test runs against a local service only: signs in (and tells the service the birth date
    // the gate took), joins the given room through the lobby, selects a player present by
    // name, presses the bell.
    Q_INVOKABLE void qa_sign_in(const QString &username, const QString &password);
    Q_INVOKABLE void qa_join(int room);
    Q_INVOKABLE void qa_select(const QString &username);
    Q_INVOKABLE void qa_press_bell();

private:
    QCoro::Task<> sign_in_for_qa(QString username, QString password);

    MainV2 &root;
};
