#pragma once

#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>

class QLabel;

// The chat history of the social panel: one line per message, the sender's name, ": " and the
// text. Names and texts come from outside and are shown as they are (escaped); the only markup
// is ours: a word of the course's glossary inside a message text becomes an underlined link to
// its glossary key, reached by a click or by Tab and Return, and reported as `word_chosen`.
// The view follows the end as lines are added.
class ChatHistory : public QScrollArea {
    Q_OBJECT
public:
    struct Line {
        QString who;
        QString text;
    };

    explicit ChatHistory(QWidget *parent = nullptr);

    // Shows `lines`, linking the words of `glossary` in their texts; the lines shown already
    // change nothing (the links stay where the keyboard left them).
    void set_lines(const QList<Line> &lines, const QMap<QString, QString> &glossary);
    // The lines as they read, one per line.
    QString toPlainText() const { return plain; }
    bool shows(const QString &text) const { return filled && text == plain; }
    QLabel *view() const { return label; }

    // The markup of `lines`: everything escaped, glossary words of the texts as links.
    static QString markup(const QList<Line> &lines, const QMap<QString, QString> &glossary);
    static QString plain_text(const QList<Line> &lines);

signals:
    void word_chosen(const QString &key);

private:
    QLabel *label = nullptr;
    QString plain;
    bool filled = false;
};
