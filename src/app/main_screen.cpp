#include "main_screen.h"

#include "content/avatars.h"
#include "content/content.h"
#include "platform/features.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/switch_button.h"

#include <QFrame>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A panel takes the presses that land on it, so they never walk the player behind it.
class PanelFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

Main::Main(Stage *stage, Loop *loop, QObject *parent)
    : QObject(parent)
    , view(stage)
    , frames(loop)
{
    if (frames)
        connect(frames, &Loop::frame, this, &Main::process);
}

Main::~Main() { clear_controls(); }

QString Main::language() const { return profile ? profile->language : QStringLiteral("tr"); }
QString Main::t(const QString &tr, const QString &es) const { return language() == u"es" ? es : tr; }

QLabel *Main::label(const QString &text, int size, const QColor &color)
{
    auto *l = new QLabel(text);
    l->setFont(UiFont::font(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QLabel *Main::paragraph(const QString &text, int size, const QColor &color)
{
    QLabel *l = label(text, size, color);
    l->setWordWrap(true);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return l;
}

void Main::set_primary(QPushButton *b, bool primary)
{
    b->setProperty("primary", primary);
    b->style()->unpolish(b);
    b->style()->polish(b);
}

QPushButton *Main::button(const QString &text, std::function<void()> callback, bool primary)
{
    auto *b = new QPushButton(text);
    b->setFont(UiFont::font(17));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setProperty("primary", primary);
    if (callback)
        connect(b, &QPushButton::clicked, this, [callback = std::move(callback)] { callback(); });
    return b;
}

QGraphicsProxyWidget *Main::fixed(QWidget *node, QPointF p, QSizeF s, qreal z)
{
    QGraphicsProxyWidget *proxy = view->place(node, p, s, z);
    placed << proxy;
    return proxy;
}

QFrame *Main::dark_panel()
{
    auto *frame = new PanelFrame;
    frame->setObjectName(QStringLiteral("dark_panel"));
    return frame;
}

QWidget *Main::row(const QList<QWidget *> &widgets, int grow)
{
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < widgets.size(); ++i)
        layout->addWidget(widgets.at(i), i == grow ? 1 : 0);
    if (grow == PACK_LEFT)
        layout->addStretch(1);
    return holder;
}

void Main::heading(const QString &title, const QString &subtitle)
{
    if (!side)
        return;
    QLabel *l = label(title, 25);
    l->setWordWrap(true);
    side->addWidget(l);
    if (!subtitle.isEmpty())
        side->addWidget(paragraph(subtitle, 14, Theme::MUTED));
}

void Main::notify(const QString &message)
{
    toast_message = message;
    toast_time = TOAST_SECONDS;
    if (toast)
        toast->setText(message);
}

QString Main::toast_text() const
{
    if (toast)
        return toast->text();
    return toast_time > 0.0 ? toast_message : QString();
}

QString Main::idle_hint() const
{
    return t(QStringLiteral("Yere tıkla: yürü   ·   WASD / oklar: hareket   ·   E: konuş   ·   F11: tam ekran"),
             QStringLiteral("Clic en el suelo: caminar · WASD / flechas: moverse · E: hablar · F11: pantalla completa"));
}

void Main::remove(QGraphicsProxyWidget *proxy)
{
    if (!proxy)
        return;
    placed.removeAll(proxy);
    if (proxy->scene())
        proxy->scene()->removeItem(proxy);
    // Later, not now: the pressed button that asked for the rebuild is still in its handler.
    proxy->deleteLater();
}

void Main::clear_controls()
{
    const auto all = placed;
    for (const QPointer<QGraphicsProxyWidget> &proxy : all)
        remove(proxy);
    placed.clear();
}

void Main::build_ui()
{
    clear_controls();
    clear_screen_layers();

    QFrame *brand = dark_panel();
    auto *brand_box = new QVBoxLayout(brand);
    brand_box->setContentsMargins(18, 8, 18, 8);
    brand_box->setSpacing(0);
    brand_box->addWidget(label(QStringLiteral("Kolvey"), 27, Theme::ON_DARK));
    const int n = Content::chapter;
    const QString number = n == 4 ? t(QStringLiteral("PARK"), QStringLiteral("JARDÍN")) : QString::number(Content::shown_number(n));
    QLocale turkish(QLocale::Turkish);
    brand_box->addWidget(label(t(QStringLiteral("TÜRKÇE · "), QStringLiteral("TURCO · ")) + turkish.toUpper(Content::name_for(n))
                                   + QStringLiteral(" · ") + number, 12, Theme::ON_DARK));
    fixed(brand, {24, 20}, {265, 79});

    QFrame *score = dark_panel();
    auto *score_box = new QHBoxLayout(score);
    score_box->setContentsMargins(18, 0, 18, 0);
    stats = label({}, 16, Theme::ON_DARK);
    score_box->addWidget(stats);
    fixed(score, {315, 20}, {650, 48});

    auto *menu = new QWidget;
    menu->setAttribute(Qt::WA_TranslucentBackground);
    auto *menu_row = new QHBoxLayout(menu);
    menu_row->setContentsMargins(0, 0, 0, 0);
    menu_row->setSpacing(8);
    menu_row->addWidget(button(t(QStringLiteral("Görevler"), QStringLiteral("Misiones")), [this] { show_tab(QStringLiteral("tasks")); }));
    menu_row->addWidget(button(t(QStringLiteral("Kelimeler"), QStringLiteral("Palabras")), [this] { show_tab(QStringLiteral("words")); }));
    menu_row->addWidget(button(t(QStringLiteral("Ayarlar"), QStringLiteral("Ajustes")), [this] { show_tab(QStringLiteral("profile")); }));
    QPushButton *close = button(QStringLiteral("×"), [this] { exit_game(); });
    close->setFixedWidth(48);
    close->setFont(UiFont::font(22));
    menu_row->addWidget(close);
    fixed(menu, {1135, 20}, {440, 48});

    QFrame *toast_card = dark_panel();
    auto *toast_box = new QHBoxLayout(toast_card);
    toast_box->setContentsMargins(18, 0, 18, 0);
    toast = paragraph({}, 16, Theme::ON_DARK);
    toast_box->addWidget(toast);
    fixed(toast_card, {24, 838}, {1000, 42});

    // On a soft dark pill, so the line stays readable over light floors and the road alike.
    QLabel *version = label(Features::version_text() + QStringLiteral(" · ") + t(QStringLiteral("Türkçe pratiği"), QStringLiteral("Práctica de turco")),
                            14, Theme::ON_DARK);
    auto *version_card = new QWidget;
    version_card->setAttribute(Qt::WA_TranslucentBackground);
    auto *version_row = new QHBoxLayout(version_card);
    version_row->setContentsMargins(0, 0, 0, 0);
    version_row->addStretch(1);
    version->setStyleSheet(QStringLiteral("color: %1; background-color: rgba(20, 28, 31, 0.55); border-radius: 11px; padding: 2px 10px;")
                               .arg(Theme::css(Theme::ON_DARK)));
    version_row->addWidget(version);
    fixed(version_card, {1210, 853}, {370, 25});

    // The key hint shows while a notice's time runs; the timer itself is not restarted.
    toast->setText(toast_time > 0.0 ? t(QStringLiteral("Yere tıkla: yürü  ·  E: konuş  ·  1/2/3: cevap seç  ·  F11: pencere/tam ekran"),
                                        QStringLiteral("Clic en el suelo: caminar · E: hablar · 1/2/3: responder · F11: ventana/pantalla completa"))
                                    : idle_hint());
    refresh_stats();
    build_online_row();
    render_side();
}

bool Main::draws_itself(const QString &tab) const
{
    return tab == u"discovery" || tab == u"conversation" || tab == u"street_chat";
}

void Main::set_town_for_tab()
{
    if (!town)
        return;
    town->locked = active_tab != u"quests";
    if (active_tab != u"conversation" && active_tab != u"discovery") {
        town->interior.clear();
        town->conversation_venue.clear();
    }
}

void Main::render_side()
{
    clear_screen_layers();
    if (panel_proxy)
        remove(panel_proxy);
    set_town_for_tab();

    if (draws_itself(active_tab)) {
        render_bubble_tab(active_tab);
        return;
    }
    if (active_tab == u"quests")
        return;

    auto *frame = new PanelFrame;
    frame->setObjectName(QStringLiteral("panel"));
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(8, 14, 8, 14);
    auto *scroll = new QScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(14, 4, 14, 4);
    list->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    panel = frame;
    side = list;
    list->addWidget(button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")), [this] { show_tab(QStringLiteral("quests")); }));
    render_tab(active_tab);
    list->addStretch(1);
    panel_proxy = fixed(frame, {520, 120}, {560, 670}, 20);
}

void Main::render_tab(const QString &tab)
{
    if (tab == u"profile")
        render_settings();
}

void Main::render_bubble_tab(const QString &) {}
void Main::clear_screen_layers() {}
bool Main::tab_refused(const QString &) const { return false; }
void Main::before_tab_change(const QString &) {}

bool Main::show_tab(const QString &tab)
{
    if (tab_refused(tab))
        return false;
    before_tab_change(tab);
    if (voice)
        voice->stop();
    active_tab = tab;
    render_side();
    return true;
}

int Main::mastered_count() const
{
    if (!profile)
        return 0;
    int count = 0;
    for (const WordEntry &entry : profile->word_progress)
        count += entry.correct >= 3 ? 1 : 0;
    return count;
}

QString Main::stats_text() const
{
    const int venues = profile ? Content::completed_count(profile->completed) : 0;
    return t(QStringLiteral("%1 / 4 sohbet   ·   %2 puan   ·   %3 öğrenilen kelime"),
             QStringLiteral("%1 / 4 conversaciones · %2 puntos · %3 palabras aprendidas"))
        .arg(venues)
        .arg(qint64(std::floor(displayed_points)))
        .arg(mastered_count());
}

void Main::refresh_stats()
{
    const double target = profile ? double(profile->points()) : 0.0;
    if (displayed_points < 0.0)
        displayed_points = target;
    score_elapsed = -1.0;
    if (target > displayed_points) {
        score_from = displayed_points;
        score_to = target;
        score_elapsed = 0.0;
    } else {
        displayed_points = target;
    }
    if (stats)
        stats->setText(stats_text());
}

void Main::process(double delta)
{
    if (toast_time > 0.0) {
        toast_time -= delta;
    }
    if (toast_time <= 0.0 && toast) {
        const QString hint = idle_hint();
        if (toast->text() != hint)
            toast->setText(hint);
    }
    if (score_elapsed >= 0.0) {
        score_elapsed += delta;
        const double progress = std::min(1.0, score_elapsed / SCORE_SECONDS);
        displayed_points = score_from + (score_to - score_from) * progress;
        if (progress >= 1.0)
            score_elapsed = -1.0;
        if (stats)
            stats->setText(stats_text());
    }
}

QJsonObject Main::qa_state() const
{
    return {{QStringLiteral("tab"), active_tab},
            {QStringLiteral("toast"), toast_text()},
            {QStringLiteral("stats"), stats ? stats->text() : QString()}};
}

void Main::render_settings()
{
    heading(t(QStringLiteral("Avatar ve tercihler"), QStringLiteral("Avatar y preferencias")));
    side->addWidget(button(t(QStringLiteral("Vantoro hesabım ve sıralama"), QStringLiteral("Mi cuenta de Vantoro y clasificación")),
                           [this] { show_tab(QStringLiteral("account")); }));
    if (profile)
        side->addWidget(label(Avatars::title(profile->avatar, language()), 20));
    side->addWidget(button(t(QStringLiteral("Avatarını değiştir · 20 seçenek"), QStringLiteral("Cambiar avatar · 20 opciones")),
                           [this] { open_avatar_picker(true); }));
    side->addWidget(paragraph(t(QStringLiteral("Avatarın sesi seçimine uyar: kadın veya erkek."),
                                QStringLiteral("Tu avatar usa la voz femenina o masculina correspondiente.")), 17, Theme::MUTED));
    side->addWidget(label(t(QStringLiteral("Arayüz dili"), QStringLiteral("Idioma de la interfaz")), 18));
    QList<QWidget *> languages;
    for (const QString &code : QStringList{QStringLiteral("tr"), QStringLiteral("es")}) {
        languages << button(Content::LANGUAGES.value(code), [this, code] {
            if (!profile)
                return;
            profile->language = code;
            if (town)
                town->language = code;
            settings_changed();
            build_ui();
        }, language() == code);
    }
    side->addWidget(row(languages, SHARE));
    side->addWidget(paragraph(t(QStringLiteral("Çalışılan dil: Türkçe · A1\nAnlam desteği: İspanyolca\nWASD / oklar: yürü · E: konuş\nEsc: mahalle · F11: tam ekran/pencere"),
                                QStringLiteral("Idioma de estudio: Turco · A1\nSignificados: Español\nWASD / flechas: caminar · E: hablar\nEsc: barrio · F11: pantalla completa/ventana")), 17));

    auto *speech = new SwitchButton(t(QStringLiteral("Türkçe seslendirme"), QStringLiteral("Voces en turco")));
    speech->setFont(UiFont::font(17));
    speech->setChecked(profile && profile->speech_enabled);
    connect(speech, &SwitchButton::toggled, this, [this](bool on) {
        if (!profile)
            return;
        profile->speech_enabled = on;
        if (voice)
            voice->set_enabled(on);
        settings_changed();
    });
    side->addWidget(speech);

    side->addWidget(label(t(QStringLiteral("Konuşma ses seviyesi"), QStringLiteral("Volumen de las voces")), 16));
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 20);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setMinimumHeight(32);
    slider->setCursor(Qt::PointingHandCursor);
    slider->setValue(profile ? int(std::lround(profile->speech_level * 20.0)) : 17);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        if (!profile)
            return;
        profile->speech_level = value / 20.0;
        if (voice)
            voice->set_level(profile->speech_level);
        settings_changed();
    });
    side->addWidget(slider);
}
