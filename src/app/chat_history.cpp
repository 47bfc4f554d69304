#include "chat_history.h"

#include "content/content.h"
#include "platform/ui_font.h"

#include <QLabel>
#include <QScrollBar>

namespace {

// The link colour and underline of course words, as in the conversation's lines.
const QString WORD_STYLE = QStringLiteral("color: #9a4f37; text-decoration: underline;");

// The text with a zero-width space every 12 characters inside runs longer than 16, so that a
// long run without spaces (a pasted line of one letter) wraps in the view instead of running
// off its right edge.
QString breakable(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 12);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        run = c.isSpace() ? 0 : run + 1;
        if (run > 12 && run % 12 == 1 && !c.isLowSurrogate() && i + 4 < text.size())
            out += QChar(0x200B);
        out += c;
    }
    return out;
}

} // namespace

ChatHistory::ChatHistory(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ChatHistory"));
    setMinimumHeight(180);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus); // the links inside take the focus, not the frame
    label = new QLabel;
    label->setObjectName(QStringLiteral("ChatHistoryText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(UiFont::font(16));
    label->setMargin(6);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
    label->setStyleSheet(QStringLiteral("background: white; color: black;"));
    connect(label, &QLabel::linkActivated, this, &ChatHistory::word_chosen);
    setWidget(label);
    // New lines grow the range: keep the end in view.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int most) { verticalScrollBar()->setValue(most); });
}

QString ChatHistory::plain_text(const QList<Line> &lines)
{
    QStringList out;
    for (const Line &line : lines)
        out << line.who + QStringLiteral(": ") + line.text;
    return out.join(u'\n');
}

QString ChatHistory::markup(const QList<Line> &lines, const QMap<QString, QString> &glossary)
{
    QString html;
    for (const Line &line : lines) {
        QString text = Content::linked_line(breakable(line.text), glossary, WORD_STYLE);
        text.chop(1); // the space put after the last word
        html += QStringLiteral("<p style=\"margin: 0; white-space: pre-wrap;\">") +
                breakable(line.who).toHtmlEscaped() + QStringLiteral(": ") + text +
                QStringLiteral("</p>");
    }
    return html;
}

void ChatHistory::set_lines(const QList<Line> &lines, const QMap<QString, QString> &glossary)
{
    const QString text = plain_text(lines);
    if (shows(text))
        return;
    filled = true;
    plain = text;
    label->setText(markup(lines, glossary));
}
