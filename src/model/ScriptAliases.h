#pragma once

#include "model/SQLAliasReader.h"
#include "model/SQLText.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace marlox {

// The table aliases of a whole script (SQLText::aliases of all of it), kept up to date
// edit by edit for the SQL editor, which asks for them on almost every key of a script
// that may be megabytes long. The script is kept as pieces, each ending after a ";":
// every piece remembers what the alias reader found in it and where the reader stood
// before and after it. An edit only marks the pieces it touched; bringing the aliases
// up to date reads those again, and the pieces after them only until the reading lands
// on a piece boundary in the same state as before. The answer is always exactly what a
// reading of the whole text gives.
class ScriptAliases {
public:
    explicit ScriptAliases(SQLText::Flavour flavour = SQLText::Flavour::standard);

    // The text was replaced by one of `length` units (read anew), or is now read with
    // another flavour.
    void reset(qsizetype length);
    void setFlavour(SQLText::Flavour flavour, qsizetype length);

    // In the text, `removed` units at `position` were replaced by `added` units.
    void edited(qsizetype position, qsizetype removed, qsizetype added);

    // Reads what the edits touched in `text` (the text after them) until `deadline`;
    // true when nothing is left to read. A text read in several turns gives the same
    // answer as one read at once.
    bool update(const QString &text, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool isUpToDate() const { return m_dirtyPieces == 0; }

    // The aliases of the whole of `text`; reads what is left to read first.
    const QHash<QString, QString> &aliases(const QString &text);

private:
    struct Piece {
        qsizetype length = 0;
        AliasWalk entry;
        AliasWalk exit;
        QList<AliasFound> found;
        bool dirty = false;
    };
    // Pieces in runs of about kChunk, each run with its own merged aliases, so that an
    // edit costs one run's merge and a change in the number of pieces moves one run's.
    struct Chunk {
        std::vector<Piece> pieces;
        qsizetype length = 0;
        qsizetype dirty = 0;
        QHash<QString, QString> merged;
        bool mergedValid = false;
    };
    struct Place {
        qsizetype chunk = 0;
        qsizetype piece = 0;
    };
    static constexpr qsizetype kChunk = 64;

    Piece readPiece(QStringView text, qsizetype start, AliasWalk entry) const;
    // The pieces from `from` up to (not including) `to` become `with`.
    void replace(Place from, Place to, std::vector<Piece> with);
    Place next(Place place) const;
    bool atEnd(Place place) const { return place.chunk >= qsizetype(m_chunks.size()); }
    const Piece &at(Place place) const { return m_chunks[place.chunk].pieces[place.piece]; }
    void mergeChunk(Chunk &chunk);

    SQLText::Flavour m_flavour;
    std::vector<Chunk> m_chunks;
    qsizetype m_dirtyPieces = 0;
    QHash<QString, QString> m_merged;
    bool m_mergedValid = false;
};

} // namespace marlox
