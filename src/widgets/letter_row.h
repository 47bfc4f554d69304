#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QPushButton;

// A row of keys for the Turkish letters a Spanish keyboard lacks or hides (ç ğ ı İ ö ş ü), shown
// under a text field. A press, by mouse or touch, inserts the letter at the field's cursor
// (replacing a selection) and leaves the focus in the field, so the learner types on. The keys
// take the application's button style; the row is 7 × KEY_WIDTH + 6 × SPACING wide and
// fits any bubble from 360 px of content width.
//
// The field is not owned; once it is gone the keys do nothing.
class LetterRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int KEY_WIDTH = 44;
    static constexpr int KEY_HEIGHT = 40;
    static constexpr int SPACING = 6;

    explicit LetterRow(QLineEdit *field, QWidget *parent = nullptr);

    static const QStringList &letters();
    QLineEdit *field() const { return target; }
    QPushButton *key(const QString &letter) const;

signals:
    // A letter went into the field.
    void inserted(const QString &letter);

private:
    void press(const QString &letter);

    QPointer<QLineEdit> target;
};
