/*
 * Builds the settings tab from the profile at each render and appends its controls to the side
 * panel in reading order. The switches and the slider get their stored value first and are
 * connected afterwards, so that filling the panel does not write back to the session. From then on
 * each change goes straight to the session, and a change of language also builds the interface
 * again. The slider is a small subclass that differs from the standard one only in how it takes a
 * press on the track.
 */
#include "settings_screen.h"

#include "avatar_choice.h"
#include "content/avatars.h"
#include "content/content.h"
#include "distribution/app_updater.h"
#include "main_v2.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "widgets/switch_button.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A press on the track moves the handle to the press (and drags on from there), not one page.
class VolumeSlider : public QSlider {
public:
    VolumeSlider()
        : QSlider(Qt::Horizontal)
    {
    }

protected:
    // Sets the value first and passes the press on afterwards: by then the handle lies under the
    // pointer, so QSlider starts an ordinary drag. In the reverse order QSlider would treat the
    // press as one on the track. A press already on the handle skips the jump, so taking the
    // handle off its centre does not shift the value.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // The style can place the handle and the groove only from an option filled with the
            // slider's current range, value and size.
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            const QPoint at = event->position().toPoint();
            if (!handle.contains(at)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderGroove, this);
                // The handle's left edge can travel the groove's width less its own. The minimum
                // of 1 keeps the upper bound of the clamp below from falling under its lower bound
                // in a very narrow slider.
                const int span = std::max(1, groove.width() - handle.width());
                // Half the handle is taken off so that its centre, not its edge, lands on the
                // press. With a groove of 220 starting at 0 and a handle of 20, the span is 200; a
                // press at 110 gives 100, which is the value 10 in a range of 0 to 20.
                const int x = std::clamp(at.x() - groove.x() - handle.width() / 2, 0, span);
                setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span,
                                                         option.upsideDown));
            }
        }
        QSlider::mousePressEvent(event);
    }
};

} // namespace

SettingsScreen::SettingsScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList SettingsScreen::tabs() const
{
    return {Tab::SETTINGS};
}

void SettingsScreen::render(const QString &)
{
    QVBoxLayout *side = root.side;
    if (!side)
        return;
    const Profile &player = profile();
    root.heading(
        root.t(QStringLiteral("Avatar ve tercihler"), QStringLiteral("Avatar y preferencias")));
    // The button is offered only where there is an updater to ask.
    if (root.updater)
        side->addWidget(root.button(root.t(QStringLiteral("Güncellemeleri kontrol et"),
                                           QStringLiteral("Buscar actualizaciones")),
                                    [this] { root.updater->check_updates(true); }));
    side->addWidget(root.button(root.t(QStringLiteral("Vantoro hesabım ve sıralama"),
                                       QStringLiteral("Mi cuenta de Vantoro y clasificación")),
                                [this] { root.show_tab(Tab::ACCOUNT); }));
    side->addWidget(root.paragraph(Avatars::title(player.avatar, root.language()), 20));
    side->addWidget(root.button(root.t(QStringLiteral("Avatarını değiştir · 20 seçenek"),
                                       QStringLiteral("Cambiar avatar · 20 opciones")),
                                [this] { root.avatar_choice->show_avatar_picker(true); }));
    side->addWidget(root.paragraph(
        root.t(QStringLiteral("Avatarın sesi seçimine uyar: kadın veya erkek."),
               QStringLiteral("Tu avatar usa la voz femenina o masculina correspondiente.")),
        17, Theme::MUTED));
    side->addWidget(root.label(
        root.t(QStringLiteral("Arayüz dili"), QStringLiteral("Idioma de la interfaz")), 18));
    QList<QWidget *> languages;
    for (const QString &code : QStringList{QStringLiteral("tr"), QStringLiteral("es")}) {
        // The last argument is true for the language in use.
        languages << root.button(
            Content::LANGUAGES.value(code),
            [this, code] {
                // Texts are chosen when the controls are made, so a new language shows only after
                // a rebuild, and the session must have it before that.
                session().set_language(code);
                root.build_ui();
            },
            root.language() == code);
    }
    side->addWidget(root.row(languages, ScreenKit::SHARE));
    side->addWidget(root.paragraph(
        root.t(QStringLiteral(
                   "Çalışılan dil: Türkçe · A1–A2\nAnlam desteği: İspanyolca\nWASD / oklar: "
                   "yürü · E: konuş\nEsc: mahalle · F11: tam ekran/pencere"),
               QStringLiteral(
                   "Idioma de estudio: Turco · A1–A2\nSignificados: Español\nWASD / flechas: "
                   "caminar · E: hablar\nEsc: barrio · F11: pantalla completa/ventana")),
        17));

    auto *speech = new SwitchButton(
        root.t(QStringLiteral("Türkçe seslendirme"), QStringLiteral("Voces en turco")));
    speech->setFont(UiFont::font(17));
    // Set before the connection below; otherwise showing a stored "on" would count as a change by
    // the player.
    speech->setChecked(player.speech_enabled);
    connect(speech, &SwitchButton::toggled, this, [this](bool on) { session().set_speech(on); });
    side->addWidget(speech);

    side->addWidget(root.label(
        root.t(QStringLiteral("Konuşma ses seviyesi"), QStringLiteral("Volumen de las voces")),
        16));
    auto *slider = new VolumeSlider;
    slider->setObjectName(QStringLiteral("speech_level"));
    // Twenty steps for the whole level: one step is 0.05 and a page step 0.1.
    slider->setRange(0, 20);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setMinimumHeight(32);
    slider->setCursor(Qt::PointingHandCursor);
    // Rounded to the nearest step, not cut off: a level of 0.33 gives 6.6 and shows as 7. The
    // stored level stays 0.33 until the slider is moved, because the signal is not connected yet.
    slider->setValue(int(std::lround(player.speech_level * 20.0)));
    // The inverse of the conversion above. The divisor must stay a floating-point number, since
    // whole-number division would give 0 for every value below 20.
    connect(slider, &QSlider::valueChanged, this,
            [this](int value) { session().set_speech_level(value / 20.0); });
    side->addWidget(slider);

    auto *listening =
        new SwitchButton(root.t(QStringLiteral("Dinleme modu"), QStringLiteral("Modo escucha")));
    listening->setObjectName(QStringLiteral("listening_mode"));
    listening->setFont(UiFont::font(17));
    listening->setChecked(player.listening_mode);
    connect(listening, &SwitchButton::toggled, this,
            [this](bool on) { session().set_listening_mode(on); });
    side->addWidget(listening);
    side->addWidget(root.paragraph(
        root.t(QStringLiteral("Sohbette karşındakinin sözünü önce yalnızca duyarsın; yazısı ve "
                              "çevirisi cevap verince görünür. Seslendirme kapalıyken yazı "
                              "hep görünür."),
               QStringLiteral("En las conversaciones solo oyes lo que te dicen; el texto y su "
                              "traducción aparecen al responder. Con las voces apagadas, el "
                              "texto se muestra siempre.")),
        15, Theme::MUTED));
}
