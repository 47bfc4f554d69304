/*
 * Builds the voice controls as a one-time picture of the client's state, and relies on a rebuild
 * of the panel to show a choice. The handlers change the client first and then queue `redraw` with
 * a zero timer. Two labels are the exception: they follow the client's `changed` signal in place.
 * Handlers hold the client through a QPointer and check it, since a press may come after it is
 * gone.
 */
#include "voice_controls.h"

#include "main_screen.h"
#include "online/social_client.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor OPEN_GREEN{0x2f, 0x7a, 0x3c};  // the state line of an open channel
const QColor LISTEN_TONE{0x9a, 0x4f, 0x37}; // the other side holds the turn

} // namespace

void add_voice_controls(Main &root, SocialClient &social, std::function<void()> redraw)
{
    QVBoxLayout *side = root.side;
    // These checks come before anything is added, so a rebuild after the channel has closed leaves
    // the panel without voice controls.
    if (!side || social.voice_channel.isEmpty())
        return;
    // The redraw runs from a timer, when the screen may already be gone. The pointer is checked in
    // the default redraw and is also the timer's context, which cancels the call once the screen
    // is destroyed.
    QPointer<Main> owner(&root);
    if (!redraw)
        redraw = [owner] {
            if (owner)
                owner->render_side();
        };
    // The pressed control is deleted by the redraw: rebuild once its handler has finished.
    const auto later = [owner, redraw] { QTimer::singleShot(0, owner, redraw); };
    QPointer<SocialClient> client(&social);

    side->addWidget(root.label(
        root.t(QStringLiteral("● Sesli sohbet açık"), QStringLiteral("● Chat de voz activo")), 17,
        OPEN_GREEN));

    // The position in this list is the mode's number, counted from 0, while the visible numbers
    // start at 1. The mode box, the partner's line and the explanations further down share this
    // order, so a mode cannot be moved in one place alone.
    const QStringList mode_names{
        root.t(QStringLiteral("1 · Bas-konuş"), QStringLiteral("1 · Presionar para hablar")),
        root.t(QStringLiteral("2 · Kulaklık ve mikrofon"),
               QStringLiteral("2 · Auriculares y micrófono")),
        root.t(QStringLiteral("3 · Otomatik · sırayla konuş"),
               QStringLiteral("3 · Automático · Por turnos"))};

    // The partner's mode and whose turn it is change with every voice answer: these two lines
    // follow the client without redrawing the panel.
    QLabel *partner = root.label({}, 15);
    partner->setObjectName(QStringLiteral("PartnerVoiceMode"));
    partner->setWordWrap(true);
    QLabel *listen = root.label(
        root.t(QStringLiteral("Dinleme sırası sende"), QStringLiteral("Te toca escuchar")), 16,
        LISTEN_TONE);
    listen->setObjectName(QStringLiteral("ListenTurn"));
    const QString partner_text = root.t(QStringLiteral("Karşı tarafın modu: %1"),
                                        QStringLiteral("Modo de la otra persona: %1"));
    // A mode outside the list, such as -1 or 3, hides the partner's line and leaves its old text;
    // mode 1 shows the second name.
    const auto follow = [client, partner, listen, partner_text, mode_names] {
        if (!client)
            return;
        const int mode = client->partner_voice_mode;
        const bool known = mode >= 0 && mode < mode_names.size();
        if (known)
            partner->setText(partner_text.arg(mode_names.at(mode)));
        partner->setVisible(known);
        listen->setVisible(client->listening_turn);
    };
    side->addWidget(partner);
    side->addWidget(listen);
    // Run once by hand, because otherwise both lines would stand there unfilled until the client's
    // next change. The connection below ends with `partner`; `listen` is captured as a plain
    // pointer, so the two labels have to be removed together.
    follow();
    QObject::connect(&social, &SocialClient::changed, partner, follow);

    // The label names what a press will do, not the present state, so it is out of date after the
    // press until the redraw.
    const QString mute_text =
        social.muted
            ? root.t(QStringLiteral("Mikrofonu aç"), QStringLiteral("Activar micrófono"))
            : root.t(QStringLiteral("Mikrofonu sustur"), QStringLiteral("Silenciar micrófono"));
    side->addWidget(root.button(mute_text, [client, later] {
        if (!client)
            return;
        // The value is read at the moment of the press: the client may have been muted or unmuted
        // since the panel was drawn.
        client->set_mic_muted(!client->muted);
        later();
    }));

    auto *modes = new QComboBox;
    modes->setObjectName(QStringLiteral("VoiceMode"));
    modes->addItems(mode_names);
    modes->setCurrentIndex(social.voice_mode());
    // `activated` reports choices made by the user, so setting the index above does not come
    // through here. It also fires when the current entry is picked again, which the comparison
    // filters out without a redraw.
    QObject::connect(modes, &QComboBox::activated, modes, [client, later](int index) {
        if (!client || index == client->voice_mode())
            return;
        client->set_voice_mode(index);
        later();
    });
    side->addWidget(modes);

    if (social.android && social.push_to_talk) {
        // The click handler stays empty because talking follows the press and the release, not the
        // finished click.
        QPushButton *talk = root.button(root.t(QStringLiteral("Basılı tutarak konuş"),
                                               QStringLiteral("Mantén presionado para hablar")),
                                        {}, true);
        talk->setObjectName(QStringLiteral("TalkButton"));
        talk->setStyleSheet(
            QStringLiteral("QPushButton { min-height: 50px; }")); // 64 px with the padding
        talk->setMinimumHeight(64);
        QObject::connect(talk, &QPushButton::pressed, talk, [client] {
            if (client)
                client->set_touch_transmit(true);
        });
        QObject::connect(talk, &QPushButton::released, talk, [client] {
            if (client)
                client->set_touch_transmit(false);
        });
        // A button that disappears in a redraw never stays held.
        QObject::connect(talk, &QObject::destroyed, &social, [client] {
            // The client is the receiver of this connection, as the button itself is just being
            // destroyed and could not serve as one.
            if (client)
                client->set_touch_transmit(false);
        });
        side->addWidget(talk);
    }

    QString explanation;
    // The default branch explains mode 2, and would also catch a number outside the list.
    switch (social.voice_mode()) {
    case 0:
        explanation = root.t(
            QStringLiteral(
                "Ekrana veya V tuşuna basılı tutarak konuş; bırakınca karşı tarafı dinle."),
            QStringLiteral(
                "Mantén presionada la pantalla o la tecla V para hablar; suelta para escuchar."));
        break;
    case 1:
        explanation = root.t(QStringLiteral("İkiniz de kulaklık ve mikrofon kullanın. Ekrana "
                                            "basmadan aynı anda konuşabilirsiniz."),
                             QStringLiteral("Ambos participantes deben usar auriculares y "
                                            "micrófono. Pueden hablar a la vez sin mantener "
                                            "presionada la pantalla."));
        break;
    default:
        explanation =
            root.t(QStringLiteral("Ekrana basmadan konuş. Biriniz konuşurken diğeri "
                                  "dinler; susunca konuşma sırası serbest kalır."),
                   QStringLiteral("Habla sin mantener presionada la pantalla. Una persona "
                                  "habla y la otra escucha; el turno queda "
                                  "libre cuando quien habla hace una pausa."));
    }
    side->addWidget(root.paragraph(explanation, 15));

    side->addWidget(root.button(
        root.t(QStringLiteral("Sesli sohbeti bitir"), QStringLiteral("Terminar chat de voz")),
        [client, later] {
            if (!client)
                return;
            // Just the channel named "voice" is asked to end; the panel is rebuilt afterwards from
            // whatever state the client then has.
            client->end_channel(QStringLiteral("voice"));
            later();
        }));
}
