#include "letter_row.h"

#include "platform/ui_font.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

const QStringList &LetterRow::letters()
{
    static const QStringList LETTERS = {
        QStringLiteral("ç"), QStringLiteral("ğ"), QStringLiteral("ı"), QStringLiteral("İ"),
        QStringLiteral("ö"), QStringLiteral("ş"), QStringLiteral("ü")};
    return LETTERS;
}

LetterRow::LetterRow(QLineEdit *field, QWidget *parent)
    : QWidget(parent)
    , target(field)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SPACING);
    for (const QString &letter : letters()) {
        auto *key = new QPushButton(letter);
        key->setObjectName(QStringLiteral("letter_key"));
        key->setFont(UiFont::font(20));
        key->setFixedSize(KEY_WIDTH, KEY_HEIGHT);
        // The keys never take the focus, so the field keeps its cursor and selection when one
        // is pressed; a touch reaches them as a synthesised click.
        key->setFocusPolicy(Qt::NoFocus);
        key->setAutoDefault(false);
        // The theme's button padding and minimum height would shrink the key; its size is set
        // here in the style sheet's own terms (content box inside a 1 px border).
        key->setStyleSheet(QStringLiteral("padding: 0px; min-width: %1px; max-width: %1px; "
                                          "min-height: %2px; max-height: %2px;")
                               .arg(KEY_WIDTH - 2)
                               .arg(KEY_HEIGHT - 2));
        key->setAccessibleName(letter);
        connect(key, &QPushButton::clicked, this, [this, letter] { press(letter); });
        row->addWidget(key);
    }
    row->addStretch(1);
}

QPushButton *LetterRow::key(const QString &letter) const
{
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == letter)
            return b;
    return nullptr;
}

void LetterRow::press(const QString &letter)
{
    if (!target || !target->isEnabled() || target->isReadOnly())
        return;
    target->insert(letter);
    target->setFocus(Qt::OtherFocusReason);
    emit inserted(letter);
}
