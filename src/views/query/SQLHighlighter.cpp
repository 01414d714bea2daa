/*
 * Turns the lexer's tokens into layout formats, one block at a time. The constructor, a new
 * flavour, new colours and edits all end in colour(), which works until its time budget runs out
 * and then notes in m_next and m_through what is left for the zero-interval timer. Lines are
 * linked through their block user states, which index m_carries: a line is lexed from the state of
 * the line above, so lines must be coloured from top to bottom.
 */
#include "views/query/SQLHighlighter.h"

#include "views/shared/SystemColors.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <limits>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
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
    // Built from the string colour, so it has to follow that assignment.
    colours.errorMark = SystemColors::withAlpha(colours.string, 0.25);
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    colours.findMatch = SystemColors::tintUnderText(SystemColors::withAlpha(SystemColors::yellow(), 0.35),
                                                    palette.color(QPalette::Text), palette.color(QPalette::Base));
    return colours;
}

SQLHighlighter::SQLHighlighter(QTextDocument *document, SQLText::Flavour flavour, SQLColours colours)
    : QObject(document), m_document(document), m_flavour(flavour), m_colours(std::move(colours)),
      m_slice(new QTimer(this))
{
    m_slice->setSingleShot(true);
    m_slice->setInterval(0);
    // The resume point is kept as a block number and looked up again here, because edits may come
    // between two slices. A timeout that finds m_next at -1 does nothing, as happens after
    // finish().
    connect(m_slice, &QTimer::timeout, this, [this] {
        if (m_next >= 0 && m_document)
            colour(m_document->findBlockByNumber(m_next), m_through, kSliceMs);
    });
    connect(document, &QTextDocument::contentsChange, this, &SQLHighlighter::onContentsChange);
    recolourAll();
}

void SQLHighlighter::setFlavour(SQLText::Flavour flavour)
{
    if (flavour == m_flavour)
        return;
    m_flavour = flavour;
    recolourAll();
}

void SQLHighlighter::setColours(const SQLColours &colours)
{
    m_colours = colours;
    recolourAll();
}

void SQLHighlighter::finish()
{
    // With the largest int as its budget, the pass runs to its end without scheduling another
    // slice.
    if (m_next >= 0 && m_document)
        colour(m_document->findBlockByNumber(m_next), m_through, std::numeric_limits<int>::max());
}

void SQLHighlighter::recolourAll()
{
    if (!m_document)
        return;
    // Asking for every block up to the last matters here: new colours leave the carries as they
    // were, so a pass that stopped at the first unchanged state would end after one line.
    colour(m_document->begin(), m_document->blockCount() - 1, kSliceMs);
}

void SQLHighlighter::onContentsChange(int position, int, int added)
{
    if (m_applying || !m_document)
        return;
    const QTextBlock first = m_document->findBlock(position);
    // For a pure deletion added is 0, so first and last are the same line. A position past the end
    // gives an invalid block, and the last line stands in for it.
    QTextBlock last = m_document->findBlock(position + added);
    if (!last.isValid())
        last = m_document->lastBlock();
    QTextBlock start = first;
    int through = last.blockNumber();
    // Work left from an earlier slice joins this one: start at the earlier line.
    if (m_next >= 0) {
        if (m_next < start.blockNumber())
            start = m_document->findBlockByNumber(m_next);
        // The old end is clamped because the edit may have removed lines: with work pending
        // through 99 and 60 lines left, min(99, 59) gives 59.
        through = std::max(through, std::min(m_through, m_document->blockCount() - 1));
    }
    colour(start, through, kSliceMs);
}

void SQLHighlighter::colour(QTextBlock block, int through, int budgetMs)
{
    // Cleared first, so that a pass which reaches its end, or gets no valid block, leaves nothing
    // pending. Only the budget branch below sets it again.
    m_next = -1;
    if (!block.isValid())
        return;
    QElapsedTimer clock;
    clock.start();
    const int from = block.position();
    int end = from;
    while (block.isValid()) {
        const int before = block.userState();
        colourBlock(block);
        end = block.position() + block.length();
        const bool settled = block.blockNumber() >= through && block.userState() == before;
        block = block.next();
        if (settled || !block.isValid())
            break;
        // Tested after a line is done, so each slice advances by at least one line, and one very
        // long line can exceed the budget.
        if (clock.elapsed() >= budgetMs) {
            m_next = block.blockNumber();
            m_through = through;
            m_slice->start();
            break;
        }
    }
    // One layout pass for every line coloured.
    m_applying = true;
    m_document->markContentsDirty(from, end - from);
    m_applying = false;
}

void SQLHighlighter::colourBlock(QTextBlock &block)
{
    const QString text = block.text();
    const QTextBlock previous = block.previous();
    const SQLLexer::Carry carried = carryOf(previous.isValid() ? previous.userState() : 0);
    QList<QTextLayout::FormatRange> formats;
    SQLLexer lexer(text, m_flavour, carried);
    while (!lexer.atEnd()) {
        const SQLText::Token token = lexer.next();
        // A line that starts inside a double-quoted name has no quote of its own.
        const bool continuesQuotedName = token.range.lowerBound == 0 && carried.mode == SQLLexer::Carry::Mode::quoted
                                         && carried.quote == u'"' && token.kind == SQLText::Kind::identifier;
        const std::optional<QColor> colour =
            continuesQuotedName ? std::optional(m_colours.quotedIdentifier) : colourOf(text, token);
        if (!colour)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(token.range.lowerBound);
        range.length = int(token.range.length());
        range.format.setForeground(*colour);
        formats.append(range);
    }
    // Formats set on the layout leave the text and the undo history alone. The whole list is
    // replaced, even by an empty one, which removes the colours of the previous text.
    block.layout()->setFormats(formats);
    // The carry is complete only once the lexer has reached the end of the line.
    block.setUserState(stateOf(lexer.carry()));
}

// The token must come from this same text, since its range indexes it. A quoted name continued
// from the line above does not begin with a quote and gets no colour here; colourBlock handles
// that case.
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

SQLLexer::Carry SQLHighlighter::carryInto(const QTextBlock &block) const
{
    const QTextBlock previous = block.previous();
    return carryOf(previous.isValid() ? previous.userState() : 0);
}

// Equal carries must get equal numbers, because colour() compares states to decide whether to
// stop. The first open carry gets 1, a different one 2, and the first one met again 1. Entries are
// not removed, so states already stored in blocks stay valid.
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
