#pragma once

#include <QPushButton>

class QLabel;

// A push button whose caption wraps onto as many lines as the button's width needs, for the
// long sentences of the answer choices. The caption is drawn by a word-wrapping label inside
// the button (the button's own text stays set, for the QA probe and accessibility, but is not
// painted); the button reports its height for a given width, so layouts give it every line.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    // Inner margins around the caption: left, top, right, bottom.
    static constexpr int PAD_LEFT = 16;
    static constexpr int PAD_TOP = 8;
    static constexpr int PAD_RIGHT = 12;
    static constexpr int PAD_BOTTOM = 8;

    explicit WrapButton(const QString &text, QWidget *parent = nullptr);

    QLabel *caption() const { return label; }
    void setText(const QString &text);
    // The caption's font (the button's font is kept in step, for its size hints).
    void set_caption_font(const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QLabel *label;
};
