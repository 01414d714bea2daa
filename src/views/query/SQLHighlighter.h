#pragma once

#include "model/SQLLexer.h"
#include "model/SQLText.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextBlock>

#include <optional>

class QTextDocument;
class QTimer;
class QWidget;

namespace marlox {

// The colours of SQL text in the editor, one set per appearance.
struct SQLColours {
    QColor keyword;
    QColor quotedIdentifier;
    QColor string;
    QColor number;
    QColor comment;
    QColor errorMark;
    // Behind the find bar's matches other than the current one.
    QColor findMatch;

    static SQLColours forWidget(const QWidget *widget);
};

// Colours a document line by line from the lexer's token kinds. Each line resumes from
// what the line above left open (its block state names that carry), so after an edit
// only the changed lines are lexed, and the lines below only while what they start
// from changes. The colours are those of a pass over the whole text. A long pass (the
// first one, or "/*" typed at the top) runs in slices between events, so typing and
// painting go on meanwhile.
class SQLHighlighter : public QObject {
    Q_OBJECT

public:
    // The longest a slice of colouring keeps the event loop waiting.
    static constexpr int kSliceMs = 8;

    SQLHighlighter(QTextDocument *document, SQLText::Flavour flavour, SQLColours colours);

    void setFlavour(SQLText::Flavour flavour);
    void setColours(const SQLColours &colours);
    // Whether lines still wait for their colours.
    bool isPending() const { return m_next >= 0; }
    // Colours every remaining line now.
    void finish();

    // What is open at the start of a line, once it has its colours.
    SQLLexer::Carry carryInto(const QTextBlock &block) const;

    // The colour a token of this text gets, or none for the text colour.
    std::optional<QColor> colourOf(QStringView text, const SQLText::Token &token) const;

private:
    void onContentsChange(int position, int removed, int added);
    void recolourAll();
    // Colours from `block` on, at least through `through`, then while the carry into the
    // next line changes; stops at the time budget and leaves the rest for a later slice.
    void colour(QTextBlock block, int through, int budgetMs);
    void colourBlock(QTextBlock &block);
    int stateOf(const SQLLexer::Carry &carry);
    SQLLexer::Carry carryOf(int state) const;

    QPointer<QTextDocument> m_document;
    SQLText::Flavour m_flavour;
    SQLColours m_colours;
    // Block states index this list; -1 (no state yet) and 0 both mean nothing open.
    QList<SQLLexer::Carry> m_carries{SQLLexer::Carry()};
    int m_next = -1;         // the block number where the pending slice resumes
    int m_through = -1;      // the last block number the pending work must colour
    bool m_applying = false; // our own format change is being reported
    QTimer *m_slice;
};

} // namespace marlox
