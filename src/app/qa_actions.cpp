/*
 * Turns short script steps, such as answering a conversation or sending a chat line, into the
 * probe's basic click, type and key steps, so that the game receives them as input events. The
 * work starts in attach, which must follow the probe's set_host because that call empties the
 * target list. The two actions give back an empty string or the reason they could not go on, and
 * the probe repeats them for a while on a reason. The hooks for the online layer report nothing:
 * they return silently when QA mode is off or the object they need is absent, so a script has to
 * check the outcome with a later step.
 */
#include "qa_actions.h"

#include "account_host.h"
#include "content/content.h"
#include "conversation_screen.h"
#include "lobby_screen.h"
#include "main_v2.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "profile/profile.h"
#include "qa_probe.h"
#include "session/game_session.h"
#include "social_host.h"
#include "widgets/notification_bell.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QSpinBox>

QaActions::QaActions(MainV2 &root)
    : QObject(&root)
    , root(root)
{
}

void QaActions::attach(QaProbe *probe)
{
    probe->add_target(this);
    // {"do": "answer", "how": "key" | "click" | "type" | "wrong"} answers the step shown.
    QPointer<ConversationScreen> self(root.conversation);
    // The probe keeps its actions across set_host, so the lambdas hold guarded pointers, which
    // read null once the screen is destroyed. The local name hides the member reference, hence the
    // explicit this.
    QPointer<MainV2> root(&this->root);
    probe->add_action(
        QStringLiteral("answer"), [self, root, probe](const QJsonObject &step) -> QString {
            if (!self || !root || root->active_tab != Tab::CONVERSATION)
                return QStringLiteral("no conversation is shown");
            // Looked up anew on each try, because venue, stage and language may have changed since
            // the last one.
            const QJsonObject L = Content::lesson(root->current_venue, self->stage,
                                                  root->session->profile().learning_language);
            const QJsonArray choices = L.value(u"choices").toArray();
            const int correct = L.value(u"correct").toInt();
            const QString how = step.value(u"how").toString(QStringLiteral("click"));
            const auto run = [probe](const QJsonObject &s) { return probe->run_step(s); };
            // The index counts from 0 and the keys from 1: correct 0 presses "1" and correct 2
            // presses "3", the highest plain digit in the probe's key table.
            if (how == u"key")
                return run({{QStringLiteral("do"), QStringLiteral("key")},
                            {QStringLiteral("key"), QString::number(correct + 1)}});
            if (how == u"wrong") {
                // Picks the first choice unless that is the right one: correct 2 gives 0, correct
                // 0 gives 1. The lesson needs at least two choices for this.
                const int wrong = correct == 0 ? 1 : 0;
                return run({{QStringLiteral("do"), QStringLiteral("click_text")},
                            {QStringLiteral("text"), choices.at(wrong).toString()}});
            }
            if (how == u"type") {
                QString why;
                // Read again on a retry, so the switch to typing is pressed only while the mode is
                // still off. The label must match the button's text in the language shown.
                if (!self->typed_mode) {
                    why = run({{QStringLiteral("do"), QStringLiteral("click_text")},
                               {QStringLiteral("text"),
                                root->t(QStringLiteral("Kendim yazacağım"),
                                        QStringLiteral("Escribir mi respuesta"))}});
                    if (!why.isEmpty())
                        return why;
                }
                // Let the new answer field show itself and take the focus, as it would between
                // keys; if it has not yet, the step is tried again next frame.
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                // The events processed above can destroy the screen or its field, so both pointers
                // are tested again before use.
                if (!self || !self->answer_field || !self->answer_field->isVisible())
                    return QStringLiteral("the answer field is not shown");
                if (!self->answer_field->hasFocus())
                    self->answer_field->setFocus(Qt::MouseFocusReason); // as a click into the field
                // Typed in lower case without the final mark: the answer rule must still accept it.
                QString typed = choices.at(correct).toString().toLower();
                // Strips every closing mark, not just one: "really?!" becomes "really". A mark at
                // the start stays.
                while (!typed.isEmpty() && QStringLiteral(".!?").contains(typed.back()))
                    typed.chop(1);
                why = run({{QStringLiteral("do"), QStringLiteral("type")},
                           {QStringLiteral("text"), typed}});
                if (!why.isEmpty())
                    return why;
                // Return goes out only after the text was delivered, since it submits whatever the
                // field holds.
                return run({{QStringLiteral("do"), QStringLiteral("key")},
                            {QStringLiteral("key"), QStringLiteral("Return")}});
            }
            // The default, also taken for a "how" that is none of the values above.
            return run({{QStringLiteral("do"), QStringLiteral("click_text")},
                        {QStringLiteral("text"), choices.at(correct).toString()}});
        });

    // {"do": "chat", "text": …} types into the social panel's chat field and presses Enter.
    probe->add_action(QStringLiteral("chat"), [root, probe](const QJsonObject &step) -> QString {
        // The field is fetched at each run, so a panel rebuilt in between is found again.
        QLineEdit *field = root ? root->social_host->chat_field.data() : nullptr;
        if (!field || !field->isVisible())
            return QStringLiteral("no chat field is shown");
        // Typed characters are sent to the stage rather than to the field, so the field must hold
        // the focus first.
        field->setFocus(Qt::MouseFocusReason);
        const QString why = probe->run_step({{QStringLiteral("do"), QStringLiteral("type")},
                                             {QStringLiteral("text"), step.value(u"text")}});
        if (!why.isEmpty())
            return why;
        return probe->run_step({{QStringLiteral("do"), QStringLiteral("key")},
                                {QStringLiteral("key"), QStringLiteral("Return")}});
    });
}

void QaActions::qa_sign_in(const QString &username, const QString &password)
{
    // The task is not awaited: this returns while the sign-in may still be running, and a script
    // should follow it with a wait_for.
    if (root.qa_mode && root.account && root.account->enabled)
        sign_in_for_qa(username, password);
}

// The strings are taken by value because the coroutine can outlive the caller's arguments.
QCoro::Task<> QaActions::sign_in_for_qa(QString username, QString password)
{
    // The real sign-in: the account's own profile, then the age gate, the picker or the lobby.
    co_await root.account_host->authenticate(username, password);
}

void QaActions::qa_join(int room)
{
    LobbyScreen *lobby = root.lobby;
    if (!root.qa_mode || root.active_tab != Tab::LOBBY || !lobby || !lobby->room_field)
        return;
    // The room goes in before join, which takes no number itself.
    lobby->room_field->setValue(room);
    lobby->join();
}

void QaActions::qa_select(const QString &username)
{
    if (!root.qa_mode || !root.social)
        return;
    // Names are compared exactly, case included. The loop does not stop at a match, so among equal
    // names the last one is selected last.
    for (const QJsonValue &v : std::as_const(root.social->peers))
        if (v.toObject().value(u"username").toString() == username)
            root.social_host->select_peer(SocialClient::uid_of(v.toObject().value(u"uid")));
}

void QaActions::qa_press_bell()
{
    if (root.qa_mode && root.social_host->bell)
        root.social_host->bell->click();
}
