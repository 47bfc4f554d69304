#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a round knob, coral when on, and its text beside it.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
