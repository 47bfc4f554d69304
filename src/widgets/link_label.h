#pragma once

#include <QLabel>

// A label of rich text whose links (the underlined words of a line) are reached by the keys as
// well as the mouse: Tab steps from link to link inside it before the focus moves on, Return
// activates the link in focus. Inside a view it takes the presses on its links itself, or
// `linkActivated` would never fire.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &html, QWidget *parent = nullptr);

    // Moves the keyboard focus to the next (or previous) link of this label; false when there
    // is none that way, and the focus then moves on to the next control.
    Q_INVOKABLE bool step_link(bool forward);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
