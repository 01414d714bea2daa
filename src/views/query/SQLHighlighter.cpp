#include "views/query/SQLHighlighter.h"

#include "views/shared/SystemColors.h"

#include <QTextDocument>
#include <QWidget>

namespace marlox {

SQLColours SQLColours::forWidget(const QWidget *widget)
{
    const bool dark = SystemColors::isDark(widget);
    SQLColours colours;
    colours.keyword = dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    colours.quotedIdentifier = dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    colours.string = dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    colours.number = dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    colours.comment = SystemColors::secondaryText(widget);
    colours.errorMark = SystemColors::withAlpha(colours.string, 0.25);
    return colours;
}

SQLHighlighter::SQLHighlighter(QTextDocument *document, SQLText::Flavour flavour, SQLColours colours)
    : QSyntaxHighlighter(document), m_flavour(flavour), m_colours(std::move(colours))
{
}

void SQLHighlighter::setFlavour(SQLText::Flavour flavour)
{
    if (flavour == m_flavour)
        return;
    m_flavour = flavour;
    rehighlight();
}

void SQLHighlighter::setColours(const SQLColours &colours)
{
    m_colours = colours;
    rehighlight();
}

std::optional<QColor> SQLHighlighter::colourOf(QStringView text, const SQLText::Token &token) const
{
    switch (token.kind) {
    case SQLText::Kind::keyword:
        return m_colours.keyword;
    case SQLText::Kind::identifier:
        // Only double-quoted names: plain and backtick-quoted ones keep the text colour.
        if (text[token.range.lowerBound] == u'"')
            return m_colours.quotedIdentifier;
        return std::nullopt;
    case SQLText::Kind::string:
        return m_colours.string;
    case SQLText::Kind::number:
        return m_colours.number;
    case SQLText::Kind::comment:
        return m_colours.comment;
    case SQLText::Kind::op:
    case SQLText::Kind::punct:
    case SQLText::Kind::whitespace:
        break;
    }
    return std::nullopt;
}

void SQLHighlighter::highlightBlock(const QString &text)
{
    const SQLLexer::Carry carried = carryOf(previousBlockState());
    SQLLexer lexer(text, m_flavour, carried);
    while (!lexer.atEnd()) {
        SQLText::Token token = lexer.next();
        // A line that starts inside a double-quoted name has no quote of its own.
        const bool continuesQuotedName = token.range.lowerBound == 0 && carried.mode == SQLLexer::Carry::Mode::quoted
                                         && carried.quote == u'"' && token.kind == SQLText::Kind::identifier;
        std::optional<QColor> colour =
            continuesQuotedName ? std::optional(m_colours.quotedIdentifier) : colourOf(text, token);
        if (colour)
            setFormat(int(token.range.lowerBound), int(token.range.length()), *colour);
    }
    setCurrentBlockState(stateOf(lexer.carry()));
}

int SQLHighlighter::stateOf(const SQLLexer::Carry &carry)
{
    if (carry.mode == SQLLexer::Carry::Mode::none)
        return 0;
    const qsizetype known = m_carries.indexOf(carry);
    if (known >= 0)
        return int(known);
    m_carries.append(carry);
    return int(m_carries.size() - 1);
}

SQLLexer::Carry SQLHighlighter::carryOf(int state) const
{
    return state > 0 && state < m_carries.size() ? m_carries[state] : SQLLexer::Carry();
}

} // namespace marlox
