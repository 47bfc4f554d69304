#pragma once

// What a learner cannot see or read in a speech bubble, for screen tests: every button and the
// feedback line must be wholly in view (not cut by the bubble's edge, not scrolled out of its
// text area, not squeezed below its own height) and no text may be cut short.
//
//     const QStringList problems = BubbleCheck::problems(root->player_bubble, root->feedback);
//     QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
//
// or, for every bubble on the stage, BubbleCheck::problems_in(stage.stage_scene(), feedback).

#include "widgets/bubble.h"

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>

namespace BubbleCheck {

// The part of `w` that shows through its ancestors up to `bubble`, in the bubble's coordinates.
inline QRect shown_part(const QWidget *w, const QWidget *bubble)
{
    QRect shown(w->mapTo(bubble, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != bubble; p = p->parentWidget())
        shown &= QRect(p->mapTo(bubble, QPoint(0, 0)), p->size());
    return shown & bubble->rect();
}

inline QString name_of(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    text.replace(u'\n', u' ');
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), text.left(48));
}

// "" when `w` is wholly in view, else what is wrong.
inline QString hidden(const QWidget *w, const QWidget *bubble)
{
    const QRect whole(w->mapTo(bubble, QPoint(0, 0)), w->size());
    const QRect shown = shown_part(w, bubble);
    if (shown == whole)
        return {};
    return QStringLiteral("%1 is not wholly in view: %2 × %3 px of its %4 × %5 shown")
        .arg(name_of(w))
        .arg(shown.width())
        .arg(shown.height())
        .arg(whole.width())
        .arg(whole.height());
}

// "" when the text of `w` fits it, else what is cut.
inline QString cut_text(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty())
            return {};
        if (label->wordWrap() || label->hasHeightForWidth()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                return QStringLiteral("%1 is cut: needs %2 px high, has %3")
                    .arg(name_of(w))
                    .arg(needed)
                    .arg(label->height());
            return {};
        }
        const QSize needed = label->minimumSizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            return QStringLiteral("%1 is cut: needs %2 × %3 px, has %4 × %5")
                .arg(name_of(w))
                .arg(needed.width())
                .arg(needed.height())
                .arg(label->width())
                .arg(label->height());
        return {};
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return {};
        const QSize needed = button->sizeHint();
        const bool wraps = button->hasHeightForWidth();
        const int needed_height = wraps ? button->heightForWidth(button->width()) : needed.height();
        if ((!wraps && needed.width() > button->width()) || needed_height > button->height())
            return QStringLiteral("%1 is cut: needs %2 × %3 px, has %4 × %5")
                .arg(name_of(w))
                .arg(wraps ? button->width() : needed.width())
                .arg(needed_height)
                .arg(button->width())
                .arg(button->height());
    }
    return {};
}

// Everything wrong in `bubble`, one line each; empty when a learner sees all its buttons and
// `feedback` (when given and not empty) and can read every text. Texts in the scrolling part
// may be scrolled out of view (that is what the scroll bar is for); buttons may not.
inline QStringList problems(const Bubble *bubble, const QLabel *feedback = nullptr)
{
    QStringList out;
    if (!bubble)
        return {QStringLiteral("no bubble")};
    const auto visible = [bubble](const QWidget *w) { return w->isVisibleTo(bubble); };
    for (const QAbstractButton *b : bubble->findChildren<QAbstractButton *>()) {
        if (!visible(b))
            continue;
        if (const QString h = hidden(b, bubble); !h.isEmpty())
            out << h;
        if (const QString c = cut_text(b); !c.isEmpty())
            out << c;
    }
    if (feedback && visible(feedback) && !feedback->text().isEmpty())
        if (const QString h = hidden(feedback, bubble); !h.isEmpty())
            out << h;
    for (const QLabel *l : bubble->findChildren<QLabel *>())
        if (visible(l))
            if (const QString c = cut_text(l); !c.isEmpty())
                out << c;
    return out;
}

// The same for every bubble shown in `scene`, each line led by the bubble's place; `feedback`
// is checked in the bubble that holds it.
inline QStringList problems_in(const QGraphicsScene *scene, const QLabel *feedback = nullptr)
{
    QStringList out;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        auto *bubble =
            proxy && proxy->isVisible() ? qobject_cast<Bubble *>(proxy->widget()) : nullptr;
        if (!bubble)
            continue;
        const bool holds = feedback && bubble->isAncestorOf(feedback);
        const QString place =
            QStringLiteral("bubble at (%1, %2): ").arg(proxy->x()).arg(proxy->y());
        for (const QString &line : problems(bubble, holds ? feedback : nullptr))
            out << place + line;
    }
    return out;
}

} // namespace BubbleCheck
