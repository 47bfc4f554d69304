/*
 * Finds out in which order a JSON text writes an object's members, and orders a parsed object's
 * keys by a given list. keys() walks one Scanner down the path, skipping the values of members
 * that don't match, then collects the names in the object it reaches. The scanner only moves
 * forward, so each step must consume its token before the next one starts. ordered_keys() works on
 * the parsed object alone and reads no text.
 */
#include "json_order.h"

#include <QSet>

#include <cstring>

namespace {

// A forward-only reader over JSON text that can read strings and skip whole values. Every
// function returns false at malformed text; the reader then stops where it is.
class Scanner {
public:
    explicit Scanner(QByteArrayView text)
        : text(text)
    {
    }

    void skip_space()
    {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    // Consumes `c` if it comes next after any whitespace. On false only the whitespace is gone, so
    // the caller can go on to try another character.
    bool take(char c)
    {
        skip_space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    // Gives '\0' at the end of the text, which skip_value() sends to its default case, where the
    // empty token fails.
    char peek()
    {
        skip_space();
        return at < text.size() ? text[at] : '\0';
    }

    // A string at the reading point, decoded.
    bool string(QString *out)
    {
        if (!take('"'))
            return false;
        // Bytes are gathered here and decoded together, since a multi-byte UTF-8 character arrives
        // one byte at a time.
        QByteArray raw;
        QString decoded;
        const auto flush = [&] {
            decoded += QString::fromUtf8(raw);
            raw.clear();
        };
        while (at < text.size()) {
            const char c = text[at++];
            if (c == '"') {
                flush();
                if (out)
                    *out = decoded;
                return true;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // count as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                raw += c;
                continue;
            }
            if (at >= text.size())
                return false;
            const char e = text[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                raw += e;
                break;
            case 'b':
                raw += '\b';
                break;
            case 'f':
                raw += '\f';
                break;
            case 'n':
                raw += '\n';
                break;
            case 'r':
                raw += '\r';
                break;
            case 't':
                raw += '\t';
                break;
            case 'u': {
                if (at + 4 > text.size())
                    return false;
                bool ok = false;
                const ushort unit = QByteArray(text.data() + at, 4).toUShort(&ok, 16);
                if (!ok)
                    return false;
                at += 4;
                // The bytes before the escape must be decoded first, or they would land behind the
                // escaped character.
                flush();
                decoded += QChar(unit); // surrogate pairs come as two units and join up
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Skips one value of any kind, nested ones included.
    bool skip_value(int depth = 0)
    {
        // Bounds the recursion on deeply nested text; a value at depth 513 is refused.
        if (depth > 512)
            return false;
        switch (peek()) {
        case '"':
            return string(nullptr);
        case '{':
            ++at;
            if (take('}'))
                return true;
            do {
                if (!string(nullptr) || !take(':') || !skip_value(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++at;
            if (take(']'))
                return true;
            do {
                if (!skip_value(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        default: {
            // A number or a literal: everything up to the next delimiter.
            const qsizetype begin = at;
            // The token is not checked to be a real number or literal, it only has to be
            // non-empty. In `[1,]` the second value starts at ']', so nothing is read and the
            // array fails.
            while (at < text.size() && !std::strchr(",]} \t\r\n", text[at]))
                ++at;
            return at > begin;
        }
        }
    }

private:
    QByteArrayView text;
    qsizetype at = 0;
};

} // namespace

namespace JsonOrder {

QStringList keys(QByteArrayView json, const QStringList &path)
{
    Scanner in(json);
    // Down the path: in each object, find the member and stand at its value.
    for (const QString &step : path) {
        if (!in.take('{'))
            return {};
        bool found = false;
        if (in.peek() != '}') {
            do {
                QString key;
                if (!in.string(&key) || !in.take(':'))
                    return {};
                if (key == step) {
                    found = true;
                    // Leaves the reader just behind the colon, so the next step, or the listing
                    // below, starts at this member's value. Of two members with the same name the
                    // first is followed.
                    break;
                }
                if (!in.skip_value())
                    return {};
            } while (in.take(','));
        }
        if (!found)
            return {};
    }
    if (!in.take('{'))
        return {};
    QStringList out;
    QSet<QString> seen;
    if (in.take('}'))
        return out;
    do {
        QString key;
        if (!in.string(&key) || !in.take(':') || !in.skip_value())
            return {};
        if (!seen.contains(key)) {
            seen.insert(key);
            out << key;
        }
    } while (in.take(','));
    // The object must be closed properly, or the names gathered so far are dropped. Text behind
    // the closing brace is not looked at.
    return in.take('}') ? out : QStringList();
}

QStringList ordered_keys(const QJsonObject &object, const QStringList &order)
{
    QStringList out;
    QSet<QString> listed;
    // Names the object lacks and repeated names are passed over: with order c, x, c, a and an
    // object holding a, b, c the result is c, a, b.
    for (const QString &key : order)
        if (object.contains(key) && !listed.contains(key)) {
            listed.insert(key);
            out << key;
        }
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!listed.contains(it.key()))
            out << it.key();
    return out;
}

} // namespace JsonOrder
