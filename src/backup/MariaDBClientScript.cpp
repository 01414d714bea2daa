#include "backup/MariaDBClientScript.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marlox {

namespace {

enum class Effect : quint8 { none, help, clear, connect, delimiter, go, quit, use, charset };

struct ClientCommand {
    const char *name;
    char shortName;
    bool takesParameters;
    Effect effect;
};

// Every command the client knows, also those that change nothing the restore follows:
// the client takes their words as commands and not as SQL.
constexpr std::array<ClientCommand, 25> kCommands{{
    {"?", '?', true, Effect::help},
    {"charset", 'C', true, Effect::charset},
    {"clear", 'c', false, Effect::clear},
    {"connect", 'r', true, Effect::connect},
    {"delimiter", 'd', true, Effect::delimiter},
    {"edit", 'e', false, Effect::none}, // the restore's editor fails at once, leaving the statement as it was
    {"ego", 'G', false, Effect::go},
    {"exit", 'q', false, Effect::quit},
    {"go", 'g', false, Effect::go},
    {"help", 'h', true, Effect::help},
    {"nopager", 'n', false, Effect::none},
    {"notee", 't', false, Effect::none},
    {"nowarning", 'w', false, Effect::none},
    {"pager", 'P', true, Effect::none},
    {"print", 'p', false, Effect::none},
    {"prompt", 'R', true, Effect::none},
    {"quit", 'q', false, Effect::quit},
    {"rehash", '#', false, Effect::none},
    {"sandbox", '-', false, Effect::none},
    {"source", '.', true, Effect::none}, // refused in the sandbox, as are system and tee
    {"status", 's', false, Effect::none},
    {"system", '!', true, Effect::none},
    {"tee", 'T', true, Effect::none},
    {"use", 'u', true, Effect::use},
    {"warnings", 'W', false, Effect::none},
}};

constexpr qsizetype kDelimiterName = 9; // "delimiter"
constexpr qsizetype kLongestDelimiter = 15;

// The client's idea of white space, in the character set it reads with (utf8mb4).
constexpr bool isSpace(uchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr uchar lower(uchar c) { return c >= 'A' && c <= 'Z' ? uchar(c + 32) : c; }

// The byte at `i`, or the terminating zero the client's C strings end with.
uchar at(QByteArrayView text, qsizetype i)
{
    return i >= 0 && i < text.size() ? uchar(text[i]) : 0;
}

bool startsWithAt(QByteArrayView text, qsizetype i, QByteArrayView prefix)
{
    return i + prefix.size() <= text.size() && text.sliced(i, prefix.size()) == prefix;
}

bool equalsIgnoringCase(QByteArrayView a, const char *b)
{
    const qsizetype length = qsizetype(std::strlen(b));
    if (a.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (lower(uchar(a[i])) != lower(uchar(b[i])))
            return false;
    }
    return true;
}

// Whether a line starts with the word "delimiter", in any letter case, whatever follows.
bool isDelimiterCommand(QByteArrayView text)
{
    return text.size() >= kDelimiterName && equalsIgnoringCase(text.first(kDelimiterName), "delimiter");
}

// The text up to its first zero byte, as the client's C strings see it.
QByteArrayView cString(QByteArrayView text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.first(zero);
}

// The client's own reading of a command's arguments, on a copy of the command's text in
// a buffer of the size the command uses (longer text is cut). `get` takes the first
// argument (with its quotes and escapes resolved) and `next` the one after it.
class CommandArguments {
public:
    enum class Mode : quint8 { check, get, next };

    CommandArguments(QByteArrayView text, qsizetype bufferSize)
        : m_buffer(bufferSize + 1, '\0') // a second zero ends the arguments for `next`
    {
        const QByteArrayView line = cString(text);
        std::memcpy(m_buffer.data(), line.data(), size_t(std::min(line.size(), bufferSize - 1)));
    }

    std::optional<QByteArray> get() { return argument(m_buffer.data(), Mode::get); }
    std::optional<QByteArray> next() { return argument(m_buffer.data(), Mode::next); }

    static bool present(QByteArrayView text)
    {
        QByteArray copy = cString(text).toByteArray();
        return argument(copy.data(), Mode::check).has_value();
    }

private:
    static std::optional<QByteArray> argument(char *line, Mode mode)
    {
        char *ptr = line;
        bool shortCommand = false;
        char quote = 0;
        if (mode == Mode::next) {
            while (*ptr)
                ++ptr;
            if (*(ptr + 1))
                ++ptr;
        } else {
            while (isSpace(uchar(*ptr)))
                ++ptr;
            if ((shortCommand = *ptr == '\\'))
                ptr += 2;
            else
                while (*ptr && !isSpace(uchar(*ptr)))
                    ++ptr;
        }
        if (!*ptr)
            return std::nullopt;
        while (isSpace(uchar(*ptr)))
            ++ptr;
        if (*ptr == '\'' || *ptr == '"' || *ptr == '`')
            quote = *ptr++;
        char *start = ptr;
        for (; *ptr; ++ptr) {
            // A short command keeps the old rule (a backslash escapes), the others SQL's.
            const bool escaped = shortCommand
                ? (*ptr == '\\' && ptr[1])
                : (*ptr == '\\' && ptr[1] && quote != '`') || (quote && *ptr == quote && ptr[1] == quote);
            if (escaped) {
                if (mode != Mode::check)
                    std::memmove(ptr, ptr + 1, std::strlen(ptr + 1) + 1);
                else
                    ++ptr;
            } else if (*ptr == (quote ? quote : ' ')) {
                quote = 0;
                if (mode != Mode::check)
                    *ptr = 0;
                break;
            }
        }
        if (ptr == start || quote)
            return std::nullopt;
        return QByteArray(start, qsizetype(std::strlen(start)));
    }

    QByteArray m_buffer;
};

// The buffers the client copies a command's text into before reading its arguments.
constexpr qsizetype kUseBuffer = 513;
constexpr qsizetype kConnectBuffer = 255; // it keeps two zero bytes at the end
constexpr qsizetype kShortBuffer = 256;

} // namespace

void LineMap::mark(qsizetype offset, qint64 line)
{
    if (m_starts.isEmpty() || m_starts.last().line != line)
        m_starts.append({offset, line});
}

qint64 LineMap::lineAt(qsizetype offset) const
{
    if (m_starts.isEmpty())
        return 0;
    auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset,
                               [](qsizetype value, const Start &start) { return value < start.offset; });
    return it == m_starts.cbegin() ? m_starts.first().line : std::prev(it)->line;
}

MariaDBClientScript::MariaDBClientScript(Reader &reader) : m_reader(reader) {}

void MariaDBClientScript::push(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && !stopped()) {
        const qsizetype newline = bytes.indexOf('\n');
        if (m_partialLine.size() + (newline < 0 ? bytes.size() : newline) > kLongestLine) {
            giveUp(QStringLiteral("is longer than %1 MiB").arg(kLongestLine >> 20), m_line + 1);
            return;
        }
        if (newline < 0) {
            m_partialLine += bytes;
            return;
        }
        QByteArrayView line = bytes.first(newline);
        if (!m_partialLine.isEmpty()) {
            m_partialLine += line;
            line = m_partialLine;
        }
        // The client drops a carriage return before the line feed.
        if (line.endsWith('\r'))
            line.chop(1);
        readLine(line);
        m_partialLine.clear();
        bytes = bytes.sliced(newline + 1);
    }
}

void MariaDBClientScript::finish()
{
    // A last line without a line feed keeps its carriage return.
    if (!m_partialLine.isEmpty() && !stopped())
        readLine(m_partialLine);
    m_partialLine.clear();
    if (!m_readerDone)
        go();
    m_quit = true;
}

void MariaDBClientScript::readLine(QByteArrayView line)
{
    ++m_line;
    // A zero byte ends the run with an error at this line, before any of it is read.
    if (line.contains('\0')) {
        m_quit = true;
        m_buffer.clear();
        return;
    }
    if (m_line == 1 && line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    if (m_buffer.isEmpty() && !m_mlComment && !m_inString) {
        if (const int command = namedCommand(line); command >= 0) {
            run(command, line);
            return;
        }
    }
    if (!stopped())
        addLine(line);
}

// A named command at the start of `text` (a line, or a whole statement), or -1.
int MariaDBClientScript::namedCommand(QByteArrayView text)
{
    text = cString(text);
    while (!text.isEmpty() && isSpace(uchar(text.front())))
        text = text.sliced(1);
    qsizetype nameEnd = 0;
    while (nameEnd < text.size() && text[nameEnd] != ' ' && text[nameEnd] != '\t')
        ++nameEnd;
    const QByteArrayView name = text.first(nameEnd);
    const bool ascii = std::none_of(name.begin(), name.end(), [](char c) { return uchar(c) >= 0x80; });
    const auto named = [&name](const ClientCommand &command) { return equalsIgnoringCase(name, command.name); };
    // Most statements start with no command's name: the checks of the whole text below
    // cannot make them one.
    if (ascii && std::none_of(kCommands.begin(), kCommands.end(), named))
        return -1;
    if (text.contains("\\g") || (text.contains(m_delimiter) && !isDelimiterCommand(text)))
        return -1;
    qsizetype rest = nameEnd;
    while (rest < text.size() && isSpace(uchar(text[rest])))
        ++rest;
    const bool arguments = rest < text.size();
    // The client compares names in Latin-1 without regard to accents, which this
    // reading does not copy: a short word with other bytes might be a command.
    if (!ascii && name.size() <= kDelimiterName) {
        giveUp(QStringLiteral("starts with a word the client may take for one of its commands"), m_line);
        return -1;
    }
    for (int i = 0; i < int(kCommands.size()); ++i) {
        if (equalsIgnoringCase(name, kCommands[i].name)
            && (!arguments || (kCommands[i].takesParameters && CommandArguments::present(text))))
            return i;
    }
    return -1;
}

void MariaDBClientScript::run(int index, QByteArrayView text)
{
    const ClientCommand &command = kCommands[size_t(index)];
    // The command as the file writes it: its name in the file's letter case, or \x.
    const QByteArrayView written = cString(text).trimmed();
    const QString name = written.startsWith('\\')
        ? QStringLiteral("\\") + QLatin1Char(command.shortName)
        : QString::fromLatin1(written.first(std::min(written.size(), qsizetype(std::strlen(command.name)))));
    switch (command.effect) {
    case Effect::none:
        break;
    case Effect::help: {
        // With words after it, help sends them to the server inside a query of its own.
        const QByteArrayView line = cString(text);
        const qsizetype space = line.indexOf(' ');
        if (space >= 0 && std::any_of(line.begin() + space, line.end(), [](char c) { return !isSpace(uchar(c)); }))
            giveUp(QStringLiteral("sends its words to the server as SQL (%1)").arg(name), m_line);
        break;
    }
    case Effect::clear:
        m_buffer.clear();
        break;
    case Effect::go:
        go();
        break;
    case Effect::quit:
        m_quit = true;
        break;
    case Effect::delimiter: {
        CommandArguments arguments(text, kShortBuffer);
        const std::optional<QByteArray> delimiter = arguments.get();
        if (!delimiter || delimiter->isEmpty() || delimiter->contains('\\'))
            break;
        if (std::any_of(delimiter->begin(), delimiter->end(), [](char c) { return uchar(c) >= 0x80; })) {
            giveUp(QStringLiteral("sets a delimiter with other than ASCII characters (%1)").arg(name), m_line);
            break;
        }
        m_delimiter = delimiter->left(kLongestDelimiter);
        break;
    }
    case Effect::use: {
        CommandArguments arguments(text, kUseBuffer);
        if (const std::optional<QByteArray> database = arguments.get())
            tell({Command::Kind::use, name, *database, {}}, m_line);
        break;
    }
    case Effect::connect: {
        CommandArguments arguments(text, kConnectBuffer);
        Command connect{Command::Kind::connect, name, {}, {}};
        if (const std::optional<QByteArray> database = arguments.get()) {
            connect.database = *database;
            connect.host = arguments.next().value_or(QByteArray());
        }
        m_buffer.clear();
        tell(connect, m_line);
        break;
    }
    case Effect::charset:
        tell({Command::Kind::charset, name, {}, {}}, m_line);
        break;
    }
}

// The client sends the statement it holds, without trailing white space and control
// characters; an empty one it skips.
void MariaDBClientScript::go()
{
    qsizetype length = m_buffer.size();
    while (length > 0 && (uchar(m_buffer[length - 1]) <= ' ' || uchar(m_buffer[length - 1]) == 0x7F))
        --length;
    m_buffer.truncate(length);
    if (!m_buffer.isEmpty())
        m_reader.send(m_buffer, m_bufferLines);
    m_readerDone = m_reader.done();
    m_buffer.clear();
}

void MariaDBClientScript::tell(const Command &command, qint64 line)
{
    m_reader.command(command, line);
    m_readerDone = m_reader.done();
}

void MariaDBClientScript::giveUp(const QString &what, qint64 line)
{
    m_reader.unreadable(what, line);
    m_readerDone = true;
}

void MariaDBClientScript::append(QByteArray &pending)
{
    if (pending.isEmpty())
        return;
    if (m_buffer.isEmpty())
        m_bufferLines.clear();
    m_bufferLines.mark(m_buffer.size(), m_line);
    m_buffer += pending;
    pending.clear();
}

std::optional<bool> MariaDBClientScript::escapes(char quote)
{
    switch (m_reader.backslashEscapes(quote)) {
    case Knowledge::yes:
        return true;
    case Knowledge::no:
        return false;
    case Knowledge::unknown:
        break;
    }
    giveUp(QStringLiteral("has a backslash in quotes, and what it does depends on an sql_mode the restore cannot "
                          "know there (set from a value it cannot know, or changed for the client by SET STATEMENT "
                          "or by stored code the file runs)"),
           m_line);
    return std::nullopt;
}

// The client's reading of one line: what it adds to the statement it holds, where the
// delimiter ends one, and the commands it runs on the way.
void MariaDBClientScript::addLine(QByteArrayView line)
{
    if (line.isEmpty() && m_buffer.isEmpty())
        return;
    QByteArray pending; // read from this line, not yet added to the statement
    bool needSpace = false;
    bool serverComment = false; // inside /*! … */ on this line
    const qsizetype end = line.size();
    for (qsizetype pos = 0; pos < end && !stopped(); ++pos) {
        uchar c = uchar(line[pos]);
        // White space before a statement is dropped.
        if (isSpace(c) && pending.isEmpty() && m_buffer.isEmpty())
            continue;
        bool backslash = !m_mlComment && c == '\\' && m_inString != '`';
        if (backslash && m_inString) {
            const std::optional<bool> active = escapes(m_inString);
            if (!active)
                return;
            backslash = *active;
        }
        if (backslash) {
            c = at(line, ++pos);
            if (!c)
                break; // a backslash at the end of a line is dropped
            if (m_inString || c == 'N') {
                pending += '\\';
                pending += char(c);
                continue;
            }
            const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                              [c](const ClientCommand &known) { return known.shortName == char(c); });
            if (command == kCommands.end()) {
                // An unknown command: the client says so and keeps both characters.
                pending += '\\';
                pending += char(c);
                continue;
            }
            append(pending);
            run(int(command - kCommands.begin()), line.sliced(pos - 1));
            if (command->takesParameters) {
                // Its arguments run to the end of the server comment it is in, or to
                // the (possibly new) delimiter, which they swallow, or to the line's end.
                if (serverComment) {
                    for (++pos; at(line, pos) && !(at(line, pos) == '*' && at(line, pos + 1) == '/'); ++pos) {
                    }
                    --pos;
                } else {
                    for (++pos; at(line, pos) && !startsWithAt(line, pos, m_delimiter); ++pos) {
                    }
                    if (!at(line, pos))
                        --pos;
                    else
                        pos += m_delimiter.size() - 1;
                }
            }
        } else if (!m_mlComment && !m_inString && startsWithAt(line, pos, m_delimiter)) {
            pos += m_delimiter.size() - 1;
            append(pending);
            // A whole statement that is a command's name and arguments is that command.
            const QByteArray statement = m_buffer;
            const int command = namedCommand(statement);
            if (stopped())
                return;
            if (command >= 0)
                run(command, statement);
            else
                go();
            if (m_quit)
                return; // what it holds is sent at the end, as the client does
            m_buffer.clear();
        } else if (!m_mlComment && !m_inString
                   && (c == '#'
                       || (c == '-' && at(line, pos + 1) == '-'
                           && (isSpace(at(line, pos + 2)) || !at(line, pos + 2)
                               || (m_buffer.isEmpty() && pending.isEmpty()))))) {
            append(pending);
            break; // a comment to the end of the line
        } else if (!m_inString && c == '/' && at(line, pos + 1) == '*'
                   && !(at(line, pos + 2) == '!' || (at(line, pos + 2) == 'M' && at(line, pos + 3) == '!'))) {
            ++pos;
            m_mlComment = true;
            append(pending);
        } else if (m_mlComment && !serverComment && c == '*' && at(line, pos + 1) == '/') {
            ++pos;
            m_mlComment = false;
            append(pending);
            needSpace = true; // a comment between two words still parts them
        } else {
            if (!m_inString && c == '/' && at(line, pos + 1) == '*' && at(line, pos + 2) == '!')
                serverComment = true;
            else if (!m_inString && serverComment && c == '*' && at(line, pos + 1) == '/')
                serverComment = false;
            if (c == uchar(m_inString))
                m_inString = 0;
            else if (!m_mlComment && !m_inString && (c == '\'' || c == '"' || c == '`'))
                m_inString = char(c);
            if (!m_mlComment) {
                // The client adds the space only before a one-byte character; it copies
                // a multi-byte one as it stands.
                if (needSpace && c >= 0x80) {
                    giveUp(QStringLiteral("ends a comment right before a character other than ASCII"), m_line);
                    return;
                }
                if (needSpace && !isSpace(c))
                    pending += ' ';
                needSpace = false;
                pending += char(c);
            }
        }
    }
    if (stopped() || (pending.isEmpty() && m_buffer.isEmpty()))
        return;
    // A line that starts a delimiter command gets no line feed, so that the command
    // reads its argument without one.
    if (!isDelimiterCommand(pending) || m_inString || m_mlComment)
        pending += '\n';
    if (!m_mlComment)
        append(pending);
}

} // namespace marlox
