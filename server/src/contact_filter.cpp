#include "contact_filter.h"

#include <QHash>
#include <QRegularExpression>

namespace {

constexpr auto OPTIONS =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

QRegularExpression pattern(const QString &text)
{
    QRegularExpression re(text, OPTIONS);
    re.optimize();
    return re;
}

// Endings that are read as a domain even when the dot is spaced or written out ("gmail dot com",
// "gmail . com"): none of them is an everyday word in Turkish or Spanish.
const QString SPOKEN_TLDS = QStringLiteral(
    "com|net|org|info|biz|io|gg|tv|xyz|app|dev|ru|uk|tr|online|site|club|live|chat|link|ly|cc|"
    "gov|edu|mx|ar|cl|br|fr|nl|pl|eu|us|ca|au|jp|cn|kr|pe|ec|uy|py|bo|cr|gt|hn|sv|ni|pa|cu|pr|"
    "ws|su|top|shop|store|fun|blog|page|lol|gl|gd|tk|ml|ga|cf|pw|xxx|one|pro|wtf|icu|vip");
// Endings that are also short words ("es", "de", "me", "no"…): a domain only when written
// tight and in lower case ("mipagina.es"), never after a sentence's full stop ("Sí.Me gusta").
const QString WORD_TLDS = QStringLiteral(
    "es|de|me|co|la|to|no|se|si|it|is|in|at|be|do|ve|ne|am|as|al|so|my|ai|id|im|ir|fm|ch");
const QString PROVIDERS =
    QStringLiteral("gmail|googlemail|hotmail|outlook|yahoo|icloud|yandex|protonmail|proton|"
                   "msn|aol|gmx|mail|live");
const QString PLATFORMS = QStringLiteral(
    "insta|instagram|ig|snap|snapchat|tiktok|discord|telegram|tg|whatsapp|whats|wasap|guasap|"
    "wsp|wpp|kik|skype|facebook|fb|twitter|twitch|youtube|yt|roblox|reddit|threads|bereal|"
    "wechat|viber");

// Letters of other scripts drawn like Latin ones, as used to slip "gmail.cоm" past a filter.
QChar latin_look_alike(QChar c)
{
    static const QHash<char16_t, char16_t> MAP = {
        {u'а', u'a'}, {u'в', u'b'}, {u'е', u'e'}, {u'ё', u'e'}, {u'к', u'k'}, {u'м', u'm'},
        {u'н', u'h'}, {u'о', u'o'}, {u'р', u'p'}, {u'с', u'c'}, {u'т', u't'}, {u'у', u'y'},
        {u'х', u'x'}, {u'і', u'i'}, {u'ј', u'j'}, {u'ѕ', u's'}, {u'ԁ', u'd'}, {u'ԛ', u'q'},
        {u'ԝ', u'w'}, {u'ɡ', u'g'}, {u'ı', u'i'}, {u'α', u'a'}, {u'ε', u'e'}, {u'ι', u'i'},
        {u'κ', u'k'}, {u'ν', u'v'}, {u'ο', u'o'}, {u'ρ', u'p'}, {u'τ', u't'}, {u'υ', u'u'},
        {u'χ', u'x'}, {u'А', u'A'}, {u'В', u'B'}, {u'Е', u'E'}, {u'К', u'K'}, {u'М', u'M'},
        {u'Н', u'H'}, {u'О', u'O'}, {u'Р', u'P'}, {u'С', u'C'}, {u'Т', u'T'}, {u'Х', u'X'},
        {u'І', u'I'}, {u'Ј', u'J'}, {u'Ѕ', u'S'}, {u'Α', u'A'}, {u'Β', u'B'}, {u'Ε', u'E'},
        {u'Ι', u'I'}, {u'Κ', u'K'}, {u'Μ', u'M'}, {u'Ν', u'N'}, {u'Ο', u'O'}, {u'Ρ', u'P'},
        {u'Τ', u'T'}, {u'Χ', u'X'}, {u'Υ', u'Y'}, {u'Ζ', u'Z'}};
    return QChar(MAP.value(c.unicode(), c.unicode()));
}

// Number words of the three languages a player may spell a phone number in, accents dropped.
QString digits_of_number_words(const QString &text)
{
    static const QHash<QString, QChar> WORDS = {
        {QStringLiteral("cero"), u'0'},  {QStringLiteral("uno"), u'1'},
        {QStringLiteral("una"), u'1'},   {QStringLiteral("dos"), u'2'},
        {QStringLiteral("tres"), u'3'},  {QStringLiteral("cuatro"), u'4'},
        {QStringLiteral("cinco"), u'5'}, {QStringLiteral("seis"), u'6'},
        {QStringLiteral("siete"), u'7'}, {QStringLiteral("ocho"), u'8'},
        {QStringLiteral("nueve"), u'9'}, {QStringLiteral("sifir"), u'0'},
        {QStringLiteral("bir"), u'1'},   {QStringLiteral("iki"), u'2'},
        {QStringLiteral("uc"), u'3'},    {QStringLiteral("dort"), u'4'},
        {QStringLiteral("bes"), u'5'},   {QStringLiteral("alti"), u'6'},
        {QStringLiteral("yedi"), u'7'},  {QStringLiteral("sekiz"), u'8'},
        {QStringLiteral("dokuz"), u'9'}, {QStringLiteral("zero"), u'0'},
        {QStringLiteral("one"), u'1'},   {QStringLiteral("two"), u'2'},
        {QStringLiteral("three"), u'3'}, {QStringLiteral("four"), u'4'},
        {QStringLiteral("five"), u'5'},  {QStringLiteral("six"), u'6'},
        {QStringLiteral("seven"), u'7'}, {QStringLiteral("eight"), u'8'},
        {QStringLiteral("nine"), u'9'}};
    static const QRegularExpression WORD = pattern(QStringLiteral("\\w+"));
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = WORD.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(at, m.capturedStart() - at);
        const auto digit = WORDS.constFind(m.captured().toLower());
        if (digit != WORDS.constEnd())
            out += *digit;
        else
            out += m.captured();
        at = m.capturedEnd();
    }
    out += QStringView(text).sliced(at);
    return out;
}

} // namespace

QString contact_normal_form(const QString &text)
{
    // Compatibility forms apart and accents off: "６", "①", "𝟔" become "6", "ñ" becomes "n".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString s;
    s.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format: // zero-width spaces and joiners, soft hyphens
            continue;
        case QChar::Other_Control:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            s += u' ';
            continue;
        case QChar::Number_DecimalDigit:
            s += QChar(u'0' + c.digitValue());
            continue;
        default:
            s += latin_look_alike(c);
        }
    }

    // "(at)", "[dot]", "{punto}" and the like.
    static const QRegularExpression BRACKETED_AT =
        pattern(QStringLiteral("[(\\[{<]\\s*(?:at|arroba|et)\\s*[)\\]}>]"));
    static const QRegularExpression BRACKETED_DOT =
        pattern(QStringLiteral("[(\\[{<]\\s*(?:dot|punto|nokta)\\s*[)\\]}>]"));
    s.replace(BRACKETED_AT, QStringLiteral("@"));
    s.replace(BRACKETED_DOT, QStringLiteral("."));
    // "arroba" is never chat about anything but an address.
    static const QRegularExpression ARROBA = pattern(QStringLiteral("\\barroba\\b"));
    s.replace(ARROBA, QStringLiteral("@"));
    // A dot written out, or spaced, before an ending that is no everyday word.
    static const QRegularExpression SPOKEN_DOT = pattern(
        QStringLiteral("(?<=\\w)(?:[\\s._-]++(?:dot|punto|nokta)[\\s._-]++|\\s*+\\.\\s++|\\s++"
                       "\\.\\s*+)(?=(?:%1)\\b)")
            .arg(SPOKEN_TLDS));
    s.replace(SPOKEN_DOT, QStringLiteral("."));
    // "kid at gmail.com", "kid et hotmail": an "at" followed by an address or a mail provider.
    static const QRegularExpression SPOKEN_AT = pattern(
        QStringLiteral("(?<=\\w)[\\s._-]++(?:at|et)[\\s._-]++(?=[\\w-]+\\.(?:%1|%2)\\b|(?:%3)\\b)")
            .arg(SPOKEN_TLDS, WORD_TLDS, PROVIDERS));
    s.replace(SPOKEN_AT, QStringLiteral("@"));
    static const QRegularExpression SPACED_AT = pattern(QStringLiteral("\\s*@\\s*"));
    s.replace(SPACED_AT, QStringLiteral("@"));
    // "discord.gg / abc", "evil.example slash chat".
    static const QRegularExpression SPACED_SLASH =
        pattern(QStringLiteral("(\\.[a-z][a-z0-9-]*)(?:\\s*/\\s*|\\s+slash\\s+)(?=\\w)"));
    s.replace(SPACED_SLASH, QStringLiteral("\\1/"));
    return s;
}

bool needs_review(const QString &text)
{
    const QString s = contact_normal_form(text);

    static const QRegularExpression LINK =
        pattern(QStringLiteral("\\b(?:https?|ftp)://|\\bwww\\d?\\.\\w"
                               // Anything with a path: "evil.example/chat".
                               "|\\w\\.[a-z][a-z0-9-]*/\\w"
                               // "kid@gmail", "@name", "insta:@kid_2013"; "amig@s" stays.
                               "|@\\w{2,}"));
    if (LINK.match(s).hasMatch())
        return true;

    static const QRegularExpression DOMAIN =
        pattern(QStringLiteral("\\w\\.(%1)\\b|\\w\\.(%2)\\b").arg(SPOKEN_TLDS, WORD_TLDS));
    for (auto it = DOMAIN.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0 || m.captured(2).at(0).isLower())
            return true;
    }

    // A handle named with its service: "insta: kid", "mi snap es lola_22".
    static const QRegularExpression HANDLE = pattern(
        QStringLiteral("\\b(?:%1)\\b\\s*[:=]\\s*\\S{2,}"
                       "|\\b(?:%1)\\b[\\s:=-]*(?:\\w+[\\s:=-]+){0,2}?"
                       // One token with a letter and a digit or "_", read once (possessive).
                       "\\b(?=[\\w.]*?[a-z])(?=[\\w.]*?[\\d_])[\\w.]++")
            .arg(PLATFORMS));
    if (HANDLE.match(s).hasMatch())
        return true;

    // Seven digits or more with separators between them: "612-345 678", "+34 (612) 34.56.78",
    // also spelled out, "seis uno dos …".
    static const QRegularExpression DIGITS =
        pattern(QStringLiteral("\\d(?:[\\s.\\-()/+_,·]{0,3}+\\d){6,}+"));
    return DIGITS.match(digits_of_number_words(s)).hasMatch();
}
