#pragma once

#include <QLineEdit>

// A text field in the theme's colours: the placeholder in MUTED, the caret in CORAL (drawn
// 2 px wide over the style's own while the field has the focus).
class AnswerField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int CARET_WIDTH = 2;

    explicit AnswerField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow_theme();
};
