/*
 * Reads JSON text by recursive descent into a tree that owns its strings, and converts such a tree
 * to Qt's JSON types. A single cursor moves forward through the text: the first character of a
 * value picks the method that reads it, and objects and arrays call back for their members one
 * level deeper. A reading method that succeeds leaves the cursor just past what it read. A failure
 * is passed up through the callers and ends the whole read, so the cursor is not restored.
 */
#include "model/JsonTree.h"

#include <QJsonArray>
#include <QJsonObject>

namespace marlox {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Holds a view, not a copy, so the text must outlive the reader. The trees it gives copy what they
// need and may outlive both.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    std::optional<JsonTree> document()
    {
        // Leading space is skipped inside value(), trailing space here. Anything left after that
        // refuses the text: "1 2" stops at the 2, and empty text already fails in number().
        std::optional<JsonTree> value = this->value(0);
        skipSpace();
        if (!value || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    bool atChar(char16_t c) const { return m_at < m_text.size() && m_text[m_at] == c; }
    bool isDigit() const { return m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9'; }

    void skipSpace()
    {
        // Only JSON's four white space characters count; a no-break space, for example, makes the
        // text unreadable.
        while (atChar(u' ') || atChar(u'\t') || atChar(u'\n') || atChar(u'\r'))
            ++m_at;
    }

    bool skipWord(QStringView word)
    {
        // The cursor never passes the end of the text, which sliced() requires; at the end the
        // slice is empty and no word matches.
        if (!m_text.sliced(m_at).startsWith(word))
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<JsonTree> value(int depth)
    {
        // The outermost value has depth 0, so 513 nested arrays are still read, the innermost at
        // depth 512, while an element inside that one is refused.
        if (depth > JsonTree::kMaxDepth)
            return std::nullopt;
        skipSpace();
        JsonTree tree;
        if (atChar(u'{')) {
            tree.kind = JsonTree::Kind::object;
            return members(tree, depth) ? std::optional(std::move(tree)) : std::nullopt;
        }
        if (atChar(u'[')) {
            tree.kind = JsonTree::Kind::array;
            return elements(tree, depth) ? std::optional(std::move(tree)) : std::nullopt;
        }
        if (atChar(u'"')) {
            std::optional<QString> text = string();
            if (!text)
                return std::nullopt;
            tree.kind = JsonTree::Kind::string;
            tree.text = std::move(*text);
            return tree;
        }
        // No word boundary is checked here. For "truex" the word is taken, and the caller then
        // refuses the x, since it expects a comma, a closing bracket or the end.
        for (const char16_t *word : {u"true", u"false"}) {
            if (skipWord(QStringView(word))) {
                tree.kind = JsonTree::Kind::boolean;
                tree.text = QString::fromUtf16(word);
                return tree;
            }
        }
        // A new tree already has the null kind, so nothing needs to be set.
        if (skipWord(u"null"))
            return tree;
        // The last alternative also catches characters that start no value, such as a stray "]",
        // because number() gives nothing for them.
        return number();
    }

    bool members(JsonTree &tree, int depth)
    {
        // The caller has already seen the brace, so it is stepped over unchecked; elements() and
        // string() begin the same way.
        ++m_at; // {
        skipSpace();
        if (atChar(u'}')) {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            // This also refuses a trailing comma: after the comma in {"a":1,} the loop comes back
            // here and finds "}" instead of a quote.
            if (!atChar(u'"'))
                return false;
            std::optional<QString> key = string();
            skipSpace();
            if (!key || !atChar(u':'))
                return false;
            ++m_at;
            std::optional<JsonTree> item = value(depth + 1);
            if (!item)
                return false;
            // Name and value are added together, once both have been read, which keeps keys and
            // items the same length; toJsonValue() indexes one by the other. Repeated names are
            // not looked for, so both members stay.
            tree.keys.push_back(std::move(*key));
            tree.items.push_back(std::move(*item));
            skipSpace();
            if (atChar(u'}')) {
                ++m_at;
                return true;
            }
            if (!atChar(u','))
                return false;
            ++m_at;
        }
    }

    bool elements(JsonTree &tree, int depth)
    {
        ++m_at; // [
        skipSpace();
        if (atChar(u']')) {
            ++m_at;
            return true;
        }
        for (;;) {
            // After a comma a value must follow, so [1,] is refused: value() finds "]" and gives
            // nothing.
            std::optional<JsonTree> item = value(depth + 1);
            if (!item)
                return false;
            tree.items.push_back(std::move(*item));
            skipSpace();
            if (atChar(u']')) {
                ++m_at;
                return true;
            }
            if (!atChar(u','))
                return false;
            ++m_at;
        }
    }

    std::optional<QString> string()
    {
        ++m_at; // "
        QString out;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at++];
            if (c == u'"')
                return out;
            // Raw control characters, line breaks among them, are not allowed inside a JSON string
            // and must be written as escapes.
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            switch (m_text[m_at++].unicode()) {
            case u'"': out += u'"'; break;
            case u'\\': out += u'\\'; break;
            case u'/': out += u'/'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u': {
                // A surrogate pair arrives as two escapes, each one UTF-16 unit.
                char16_t unit = 0;
                // Four hex digits build one unit from the left: 00e9 goes 0, 0, 14, then 14 * 16 +
                // 9 = 233. Fewer than four digits, or the end of the text, refuse the string.
                for (int i = 0; i < 4; ++i, ++m_at) {
                    const int digit = m_at < m_text.size() ? hexDigit(m_text[m_at]) : -1;
                    if (digit < 0)
                        return std::nullopt;
                    unit = char16_t(unit * 16 + digit);
                }
                out += QChar(unit);
                break;
            }
            default: return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<JsonTree> number()
    {
        const qsizetype start = m_at;
        if (atChar(u'-'))
            ++m_at;
        // A leading zero stands alone: from "01" only the 0 is read, and the caller refuses the 1
        // that is left.
        if (atChar(u'0')) {
            ++m_at;
        } else if (isDigit()) {
            while (isDigit())
                ++m_at;
        } else {
            return std::nullopt;
        }
        if (atChar(u'.')) {
            ++m_at;
            if (!isDigit())
                return std::nullopt;
            while (isDigit())
                ++m_at;
        }
        if (atChar(u'e') || atChar(u'E')) {
            ++m_at;
            if (atChar(u'+') || atChar(u'-'))
                ++m_at;
            if (!isDigit())
                return std::nullopt;
            while (isDigit())
                ++m_at;
        }
        JsonTree tree;
        tree.kind = JsonTree::Kind::number;
        // The slice keeps the spelling, so 1.50 stays "1.50" and 1e3 stays "1e3".
        tree.text = m_text.sliced(start, m_at - start).toString();
        return tree;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

std::optional<JsonTree> JsonTree::read(QStringView text)
{
    return Reader(text).document();
}

QJsonValue JsonTree::toJsonValue() const
{
    switch (kind) {
    case Kind::null: return QJsonValue::Null;
    case Kind::boolean: return text == u"true";
    case Kind::number: {
        bool integral = false;
        // Whole numbers within 64 bits keep all their digits. Text with a fraction or exponent,
        // such as "1.0" or "1e3", and integers out of range fail here and go through a double.
        const qint64 integer = text.toLongLong(&integral);
        return integral ? QJsonValue(integer) : QJsonValue(text.toDouble());
    }
    case Kind::string: return text;
    case Kind::array: {
        QJsonArray array;
        for (const JsonTree &item : items)
            array.append(item.toJsonValue());
        return array;
    }
    case Kind::object: {
        QJsonObject object;
        for (size_t i = 0; i < items.size(); ++i)
            object.insert(keys[i], items[i].toJsonValue());
        return object;
    }
    }
    return QJsonValue::Null;
}

} // namespace marlox
