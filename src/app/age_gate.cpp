#include "age_gate.h"

#include "account_host.h"
#include "avatar_choice.h"
#include "content/birth_date.h"
#include "focus_on_show.h"
#include "main_v2.h"
#include "platform/gui/stage.h"
#include "platform/ui_font.h"
#include "session/game_session.h"
#include "town/town_v2.h"

#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int OLDEST = 120; // years back the year list reaches, and the highest age taken
const QRectF CARD(460, 180, 680, 540);

// The card stands on the stage on its own, above the cover: a change in it (a list taking the
// focus, a hovered button) repaints the card, not the whole window under the cover. Enter
// anywhere on it saves.
class GateCard : public QFrame {
public:
    using QFrame::QFrame;

    std::function<void()> on_enter;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && on_enter) {
            event->accept();
            on_enter();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// The dark layer under the card. It takes every press, so nothing behind it can be reached,
// and gives the keys back to the card: a press outside the card takes the scene's focus away.
class GateCover : public QWidget {
public:
    using QWidget::QWidget;

    QPointer<QWidget> card;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0.02, 0.04, 0.05, 0.94));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (QWidget *focused = card ? card->focusWidget() : nullptr)
            focused->setFocus(Qt::MouseFocusReason);
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
};

// One of the three lists: a flat box with a drawn chevron (the style sheet leaves the arrow
// out), and a styled delegate so that the popup follows the style sheet's selected and
// disabled item rules. The delegate is set when the list first opens: setting it makes the
// popup and lays out every item (a hundred years), which the gate's first frame need not wait
// for.
class BirthList : public QComboBox {
public:
    explicit BirthList(QWidget *parent)
        : QComboBox(parent)
    {
        setFont(UiFont::font(20));
        setMaxVisibleItems(9);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The style sheet's minimum height is that of the content box: 58 px with padding and
        // border. The list drops below the box and shows at most nine items; without
        // `combobox-popup: 0` it would cover the box with every item, running off the screen.
        Theme::style_when_polished(
            this,
            QStringLiteral("QComboBox { min-height: 44px; min-width: 110px; padding: 6px 34px 6px "
                           "16px; combobox-popup: 0; }"
                           "QComboBox QAbstractItemView { padding: 4px; border-radius: 9px; }"
                           "QComboBox QAbstractItemView::item { min-height: 38px; padding: 0px "
                           "12px; border-radius: 6px; }"));
    }

    void showPopup() override
    {
        if (!qobject_cast<QStyledItemDelegate *>(itemDelegate()))
            setItemDelegate(new QStyledItemDelegate(this));
        QComboBox::showPopup();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isEnabled() ? Theme::INK : Theme::MUTED, 2.2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        const QPointF c(width() - 22, height() / 2.0 + 1);
        p.drawPolyline(QPolygonF{c + QPointF(-6, -3.5), c + QPointF(0, 2.5), c + QPointF(6, -3.5)});
    }
};

int chosen(const QPointer<QComboBox> &list)
{
    return list ? list->currentData().toInt() : 0;
}

// Selects the item of `number`, or the placeholder when there is none or it is disabled.
void select_number(QComboBox *list, int number)
{
    int index = list->findData(number);
    const auto *model = qobject_cast<QStandardItemModel *>(list->model());
    if (index < 0 || (model && !model->item(index)->isEnabled()))
        index = 0;
    list->setCurrentIndex(index);
}

// The gate's two refusals. Kept out of the saving coroutine: GCC 12 cannot compile
// QStringLiteral inside a coroutine body.
enum GateMessage { Refused, NotSaved };

QString gate_message(const ScreenKit &screen, GateMessage which)
{
    if (which == Refused)
        return screen.t(QStringLiteral("Lütfen geçerli bir doğum tarihi seç."),
                        QStringLiteral("Elige una fecha de nacimiento válida."));
    return screen.t(
        QStringLiteral("Doğum tarihi kaydedilemedi. Bilgilerini ve bağlantını kontrol et."),
        QStringLiteral(
            "No se ha podido guardar tu fecha de nacimiento. Comprueba los datos y la conexión."));
}

} // namespace

AgeGate::AgeGate(MainV2 &root)
    : Screen(root)
{
}

QString AgeGate::today() const
{
    const QString service = root.account_host->account_profile.value(u"date_today").toString();
    if (!service.isEmpty())
        return service;
    return device_today.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : device_today;
}

void AgeGate::show_age_gate()
{
    required = true;
    if (root.town)
        root.town->locked = true;
    remove_gate();

    auto *cover = new GateCover;
    auto *card = new GateCard;
    card->setObjectName(QStringLiteral("panel"));
    cover->card = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(40, 30, 40, 26);
    column->setSpacing(12);

    QLabel *title = root.label(root.t(QStringLiteral("Kolvey'e hoş geldin"),
                                      QStringLiteral("Te damos la bienvenida a Kolvey")),
                               30);
    column->addWidget(title);
    column->addWidget(root.label(
        root.t(QStringLiteral("Doğum tarihin"), QStringLiteral("Tu fecha de nacimiento")), 20));
    column->addWidget(root.paragraph(
        root.t(QStringLiteral("Gün, ay ve yıl seç. Doğum tarihin hesabına kaydedilir; yaşın "
                              "otomatik hesaplanır. Diğer oyuncular doğum tarihini göremez."),
               QStringLiteral("Elige día, mes y año. Tu fecha de nacimiento se guarda en tu cuenta "
                              "y tu edad se calcula automáticamente. Los demás jugadores no pueden "
                              "ver tu fecha de nacimiento.")),
        16, Theme::MUTED));

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    birth_day = new BirthList(card);
    birth_month = new BirthList(card);
    birth_year = new BirthList(card);
    birth_day->addItem(root.t(QStringLiteral("Gün"), QStringLiteral("Día")), 0);
    for (int day = 1; day <= 31; ++day)
        birth_day->addItem(QString::number(day), day);
    birth_month->addItem(root.t(QStringLiteral("Ay"), QStringLiteral("Mes")), 0);
    const QStringList months =
        root.language() == u"tr"
            ? QStringList{QStringLiteral("Ocak"),   QStringLiteral("Şubat"),
                          QStringLiteral("Mart"),   QStringLiteral("Nisan"),
                          QStringLiteral("Mayıs"),  QStringLiteral("Haziran"),
                          QStringLiteral("Temmuz"), QStringLiteral("Ağustos"),
                          QStringLiteral("Eylül"),  QStringLiteral("Ekim"),
                          QStringLiteral("Kasım"),  QStringLiteral("Aralık")}
            : QStringList{QStringLiteral("Enero"),      QStringLiteral("Febrero"),
                          QStringLiteral("Marzo"),      QStringLiteral("Abril"),
                          QStringLiteral("Mayo"),       QStringLiteral("Junio"),
                          QStringLiteral("Julio"),      QStringLiteral("Agosto"),
                          QStringLiteral("Septiembre"), QStringLiteral("Octubre"),
                          QStringLiteral("Noviembre"),  QStringLiteral("Diciembre")};
    for (int month = 1; month <= 12; ++month)
        birth_month->addItem(months.at(month - 1), month);
    birth_year->addItem(root.t(QStringLiteral("Yıl"), QStringLiteral("Año")), 0);
    const int this_year = today().left(4).toInt();
    for (int year = this_year; year >= this_year - OLDEST; --year)
        birth_year->addItem(QString::number(year), year);
    // The placeholders read as hints, not as choices.
    for (QComboBox *list : {birth_day.data(), birth_month.data(), birth_year.data()})
        if (auto *model = qobject_cast<QStandardItemModel *>(list->model()))
            model->item(0)->setForeground(Theme::MUTED);
    connect(birth_month, &QComboBox::currentIndexChanged, this, &AgeGate::update_birth_days);
    connect(birth_year, &QComboBox::currentIndexChanged, this, &AgeGate::update_birth_days);
    row->addWidget(birth_day);
    row->addWidget(birth_month);
    row->addWidget(birth_year);
    // Ready for the keys: arrows choose the day, Tab goes on to the month, the year and the
    // button.
    focus_on_show(birth_day);
    column->addStretch(1);
    column->addLayout(row);

    age_feedback = root.paragraph({}, 16, Theme::ANSWER_ERROR);
    age_feedback->setMinimumHeight(22);
    column->addWidget(age_feedback);

    QPushButton *save = root.button(
        root.t(QStringLiteral("Kaydet ve devam et"), QStringLiteral("Guardar y continuar")),
        [this] {
            const int day = chosen(birth_day), month = chosen(birth_month),
                      year = chosen(birth_year);
            if (day == 0 || month == 0 || year == 0) {
                if (age_feedback)
                    age_feedback->setText(root.t(QStringLiteral("Lütfen gün, ay ve yılı seç."),
                                                 QStringLiteral("Elige día, mes y año.")));
                return;
            }
            submit_birth_date(QString::asprintf("%04d-%02d-%02d", year, month, day));
        },
        true);
    save->setFont(UiFont::font(20));
    save->setMinimumHeight(52);
    column->addWidget(save);
    card->on_enter = [save = QPointer<QPushButton>(save)] {
        if (save)
            save->click();
    };
    column->addStretch(2);
    column->addWidget(root.paragraph(
        root.t(
            QStringLiteral("18 yaşını doldurduğunda yetişkin mahallesine girişin otomatik açılır. "
                           "Gençler ortamına yalnız onaylı yetişkin öğretmenler girebilir. Hatalı "
                           "doğum tarihini düzeltmek için yönetimle iletişime geçilir."),
            QStringLiteral(
                "Los barrios de adultos estarán disponibles cuando cumplas 18 años. Solo los "
                "profesores adultos aprobados pueden entrar en los espacios para menores. Contacta "
                "con la administración para corregir tu fecha de nacimiento.")),
        13, Theme::MUTED));

    age_overlay = root.fixed(cover, {0, 0}, {Stage::WIDTH, Stage::HEIGHT}, 200);
    age_card = root.fixed(card, CARD.topLeft(), CARD.size(), 201);
}

void AgeGate::remove_gate()
{
    root.remove(age_card);
    root.remove(age_overlay);
    age_card = nullptr;
    age_overlay = nullptr;
}

void AgeGate::update_birth_days()
{
    if (!birth_day || !birth_month || !birth_year)
        return;
    const int month = chosen(birth_month), year = chosen(birth_year);
    const int days = month == 0 ? 31 : BirthDate::days_in_month(year == 0 ? 2000 : year, month);
    auto *model = qobject_cast<QStandardItemModel *>(birth_day->model());
    for (int i = 0; model && i < birth_day->count(); ++i) {
        const int day = birth_day->itemData(i).toInt();
        if (day > 0)
            model->item(i)->setEnabled(day <= days);
    }
    if (chosen(birth_day) > days)
        birth_day->setCurrentIndex(0);
}

void AgeGate::submit_birth_date(const QString &value)
{
    save_birth_date(value);
}

QCoro::Task<> AgeGate::save_birth_date(QString value)
{
    if (!required || birth_saving)
        co_return;
    const QString now = today();
    const int age = BirthDate::age(value, now);
    if (!BirthDate::valid(value) || value > now || age < 0 || age > OLDEST) {
        if (age_feedback)
            age_feedback->setText(gate_message(root, Refused));
        co_return;
    }

    birth_saving = true;
    int declared = age;
    if (root.account_host->profile_save) {
        QPointer<AgeGate> self(this);
        // A named body: GCC 12 cannot keep a braced list's array alive across co_await.
        QJsonObject body;
        body.insert(QLatin1String("birth_date"), value);
        const QJsonObject answer = co_await root.account_host->profile_save(body);
        if (!self)
            co_return;
        birth_saving = false;
        if (!required)
            co_return;
        if (!answer.value(QLatin1String("ok")).toBool()) {
            if (age_feedback)
                age_feedback->setText(gate_message(root, NotSaved));
            co_return;
        }
        root.account_host->account_profile = answer.value(QLatin1String("profile")).toObject();
        declared = std::clamp(
            root.account_host->account_profile.value(QLatin1String("age")).toInt(age), 0, OLDEST);
    }
    birth_saving = false;

    session().set_birth_date(value, declared);
    required = false;
    remove_gate();

    if (root.account_host->profile_save &&
        root.account_host->account_profile.value(QLatin1String("has_avatar")).toBool())
        root.show_tab(Tab::LOBBY);
    else
        root.avatar_choice->show_avatar_picker(false);
}

void AgeGate::submit_age_text(const QString &value)
{
    if (!root.qa_mode)
        return;
    static const QRegularExpression WHOLE(QStringLiteral("^[0-9]{1,3}$"));
    const int age = WHOLE.match(value).hasMatch() ? value.toInt() : 0;
    if (age < 1 || age > OLDEST) {
        if (age_feedback)
            age_feedback->setText(root.t(QStringLiteral("Lütfen 1–120 arasında bir yaş yaz."),
                                         QStringLiteral("Introduce una edad entre 1 y 120 años.")));
        return;
    }
    submit_age(age);
}

void AgeGate::submit_age(int value)
{
    if (!root.qa_mode || !required || value < 1 || value > OLDEST)
        return;
    const int year =
        (device_today.isEmpty() ? QDate::currentDate().year() : device_today.left(4).toInt()) -
        value;
    submit_birth_date(QString::asprintf("%04d-01-01", year));
}

void AgeGate::choose_birth(int day, int month, int year)
{
    if (!root.qa_mode || !birth_day || !birth_month || !birth_year)
        return;
    // Year and month first: they decide which days can be chosen.
    select_number(birth_year, year);
    select_number(birth_month, month);
    select_number(birth_day, day);
}

void AgeGate::add_state(QJsonObject &state) const
{
    state.insert(QStringLiteral("age_required"), required);
}
