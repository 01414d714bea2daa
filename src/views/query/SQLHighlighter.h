#pragma once

#include "model/SQLLexer.h"
#include "model/SQLText.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSyntaxHighlighter>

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

    static SQLColours forWidget(const QWidget *widget);
};

// Colours a document line by line from the lexer's token kinds. Each line resumes from
// what the line above left open (its block state names that carry), so a line is lexed
// again only when it or the carry it starts from changes, and the colours are those of
// a pass over the whole text.
class SQLHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    SQLHighlighter(QTextDocument *document, SQLText::Flavour flavour, SQLColours colours);

    void setFlavour(SQLText::Flavour flavour);
    void setColours(const SQLColours &colours);

    // The colour a token of this text gets, or none for the text colour.
    std::optional<QColor> colourOf(QStringView text, const SQLText::Token &token) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    int stateOf(const SQLLexer::Carry &carry);
    SQLLexer::Carry carryOf(int state) const;

    SQLText::Flavour m_flavour;
    SQLColours m_colours;
    // Block states index this list; -1 (Qt's "no state") and 0 both mean nothing open.
    QList<SQLLexer::Carry> m_carries{SQLLexer::Carry()};
};

} // namespace marlox
