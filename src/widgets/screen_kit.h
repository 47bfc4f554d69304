#pragma once

#include "platform/gui/stage.h"
#include "widgets/theme.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>

class QFrame;
class QGraphicsProxyWidget;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The building functions every screen is written with: bilingual texts, labels, paragraphs,
// buttons, rows, dark panels, headings in the side panel, notices, and controls placed on the
// stage at design coordinates. The kit remembers what it placed, so that a rebuild removes it
// all; widgets it makes die with that rebuild and are held in QPointer by whoever keeps one.
class ScreenKit : public QObject {
    Q_OBJECT
public:
    // `grow` of `row`: the spare width goes after the last control, or to all controls alike.
    static constexpr int PACK_LEFT = -1;
    static constexpr int SHARE = -2;

    explicit ScreenKit(Stage *stage, QObject *parent = nullptr);
    ~ScreenKit() override;

    Stage *stage_view() const { return view; }

    // The interface language, "tr" or "es"; `t` picks the text in it.
    virtual QString language() const;
    QString t(const QString &tr, const QString &es) const;
    // Shows a notice; the frame's toast line shows it, a bare kit drops it.
    virtual void notify(const QString &message);

    // Labels show their text as it is, never as markup: names, messages and answers from the
    // service or another player go through them, and a guessed format would let a name such as
    // `<img src=…>` load files on the main thread.
    QLabel *label(const QString &text, int size = 17, const QColor &color = Theme::INK);
    QLabel *paragraph(const QString &text, int size = 16, const QColor &color = Theme::INK);
    // A wrapped label of markup that the program builds itself, every outside piece of it
    // escaped (the conversation line with its glossary links). Links are reported, never opened.
    QLabel *rich_paragraph(const QString &html, int size, const QColor &color);
    // A tooltip that shows `text` as it is; a bare tooltip guesses the format like a label.
    static void plain_tooltip(QWidget *widget, const QString &text);
    // `text` cut with "…" to `width` pixels in the interface font of `size` px.
    static QString elided(const QString &text, int size, int width);
    // A button whose caption is `text` as it is (no '&' shortcut marks).
    QPushButton *button(const QString &text, std::function<void()> callback = {},
                        bool primary = false);
    // A button for a caption from outside (a player's name): it wraps onto more lines instead
    // of widening the panel past its edge.
    QPushButton *wrap_button(const QString &text, std::function<void()> callback = {},
                             bool primary = false);
    static void set_primary(QPushButton *button, bool primary);
    QFrame *dark_panel();
    // A transparent row of controls, 8 px apart; `grow` is PACK_LEFT, SHARE or the index of the
    // control that takes the spare width.
    QWidget *row(const QList<QWidget *> &widgets, int grow = PACK_LEFT);
    // A title (and a muted subtitle) at the end of the side panel's list, while one is shown.
    void heading(const QString &title, const QString &subtitle = {});

    // Places `node` on the stage at `p` with size `s`; it goes with the next `clear_controls`.
    QGraphicsProxyWidget *fixed(QWidget *node, QPointF p, QSizeF s, qreal z = 10);
    // Takes over a proxy placed by someone else (a bubble), so that it goes the same way.
    void adopt(QGraphicsProxyWidget *proxy);
    void remove(QGraphicsProxyWidget *proxy);
    void clear_controls();

    // The side panel's list of the tab shown, or null when the tab has no panel.
    QPointer<QVBoxLayout> side;

protected:
    QPushButton *set_up(QPushButton *button, std::function<void()> callback, bool primary);

    QPointer<Stage> view;
    QList<QPointer<QGraphicsProxyWidget>> placed;
};
