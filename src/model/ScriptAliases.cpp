/*
 * Keeps the aliases of a script current by rereading only the stretch an edit disturbed. edited()
 * folds the touched pieces into one dirty piece, update() cuts that back into pieces that end
 * after a ";", and aliases() merges what was found in them. The lengths of the pieces must add up
 * to the length of the text, so edits have to be reported in the order they happened, before
 * update() is given the new text.
 */
#include "model/ScriptAliases.h"

#include "model/SQLLexer.h"

#include <algorithm>

namespace marlox {

ScriptAliases::ScriptAliases(SQLText::Flavour flavour) : m_flavour(flavour)
{
    reset(0);
}

void ScriptAliases::reset(qsizetype length)
{
    m_chunks.clear();
    Chunk whole;
    // One dirty piece stands for the whole text, so the next update() reads it from the start.
    whole.pieces.push_back(Piece{length, {}, {}, {}, true});
    whole.length = length;
    whole.dirty = 1;
    m_chunks.push_back(std::move(whole));
    m_dirtyPieces = 1;
    m_mergedValid = false;
}

void ScriptAliases::setFlavour(SQLText::Flavour flavour, qsizetype length)
{
    m_flavour = flavour;
    reset(length);
}

ScriptAliases::Place ScriptAliases::next(Place place) const
{
    // A chunk holds at least one piece, so piece 0 of the following chunk exists unless the place
    // is now past the last chunk, which atEnd() tells.
    if (++place.piece >= qsizetype(m_chunks[place.chunk].pieces.size()))
        place = {place.chunk + 1, 0};
    return place;
}

void ScriptAliases::edited(qsizetype position, qsizetype removed, qsizetype added)
{
    // update() leaves no chunks once the text is empty, so the text is now just what was added.
    if (m_chunks.empty()) {
        reset(added);
        return;
    }
    // The pieces the old range [position, position + removed] touches, the one ending
    // right at it included: a token may grow across its end.
    Place first{qsizetype(m_chunks.size()), 0};
    qsizetype start = 0;
    for (qsizetype c = 0; c < qsizetype(m_chunks.size()); ++c) {
        if (start + m_chunks[c].length < position) {
            start += m_chunks[c].length;
            continue;
        }
        const std::vector<Piece> &pieces = m_chunks[c].pieces;
        qsizetype p = 0;
        while (p + 1 < qsizetype(pieces.size()) && start + pieces[p].length < position)
            start += pieces[p++].length;
        first = {c, p};
        break;
    }
    if (atEnd(first)) { // past the end: the last piece grows
        first = {qsizetype(m_chunks.size()) - 1, qsizetype(m_chunks.back().pieces.size()) - 1};
        start -= at(first).length;
    }
    Place after = first;
    qsizetype length = 0;
    qsizetype pieceStart = start;
    // With "<=" the piece that starts right where the removed range ends is taken in too. For
    // pieces of 10, 10 and 10 units, inserting 3 at position 10 folds the first two into one dirty
    // piece of 23.
    while (!atEnd(after) && pieceStart <= position + removed) {
        length += at(after).length;
        pieceStart += at(after).length;
        after = next(after);
    }
    std::vector<Piece> dirty{Piece{length - removed + added, {}, {}, {}, true}};
    replace(first, after, std::move(dirty));
}

ScriptAliases::Piece ScriptAliases::readPiece(QStringView text, qsizetype start, AliasWalk entry) const
{
    const QStringView rest = text.sliced(start);
    SQLLexer lexer(rest, m_flavour);
    QList<SQLText::Token> significant;
    qsizetype end = rest.size();
    // The cut is made at a ";" token, not at the bare character. Without one the piece runs to the
    // end of the text.
    while (!lexer.atEnd()) {
        const SQLText::Token token = lexer.next();
        if (!isSignificant(token))
            continue;
        significant.append(token);
        if (isPunctuation(rest, token, u';')) {
            end = token.range.upperBound;
            break;
        }
    }
    Piece piece;
    piece.length = end;
    piece.entry = entry;
    piece.exit = readAliases(rest.first(end), significant, entry, piece.found);
    return piece;
}

bool ScriptAliases::update(const QString &text, QDeadlineTimer deadline)
{
    // Each turn settles the first dirty piece. Dirty pieces further on wait for a later turn,
    // unless this reading runs over them.
    while (m_dirtyPieces > 0) {
        // The first piece to read, where it starts and how the reader stands there.
        Place dirty;
        qsizetype start = 0;
        AliasWalk walk;
        // No bound is needed: m_dirtyPieces is above 0, so some chunk has a dirty piece. The
        // reader's state is the exit of the last piece passed, or the default one at the start of
        // the text.
        for (qsizetype c = 0;; ++c) {
            const Chunk &chunk = m_chunks[c];
            if (chunk.dirty == 0) {
                start += chunk.length;
                walk = chunk.pieces.back().exit;
                continue;
            }
            qsizetype p = 0;
            for (; !chunk.pieces[p].dirty; ++p) {
                start += chunk.pieces[p].length;
                walk = chunk.pieces[p].exit;
            }
            dirty = {c, p};
            break;
        }

        // Read on until a piece ends where an old clean one starts that the reader
        // enters as it did before: from there on nothing changed.
        std::vector<Piece> fresh;
        Place old = next(dirty);
        qsizetype oldStart = start + at(dirty).length;
        qsizetype reached = start;
        bool out = false;
        while (true) {
            // The text is used up, so the old pieces still left are replaced as well. For an empty
            // text that removes them all.
            if (reached >= text.size()) {
                old = {qsizetype(m_chunks.size()), 0};
                break;
            }
            fresh.push_back(readPiece(text, reached, walk));
            reached += fresh.back().length;
            walk = fresh.back().exit;
            while (!atEnd(old) && oldStart < reached) {
                oldStart += at(old).length;
                old = next(old);
            }
            // Take pieces of 10, 20 and 30 units and 5 units typed at 15: the dirty piece is 25
            // long and the third now starts at 35. If the reading ends at 35 in the state the
            // third was entered with, it and what follows stay; otherwise it is passed over here
            // and read again.
            if (!atEnd(old) && oldStart == reached) {
                const Piece &following = at(old);
                if (!following.dirty && following.entry == walk)
                    break;
                oldStart += following.length;
                old = next(old);
            }
            // Asked only after a piece has been read, so even an expired deadline moves the
            // reading forward. The gap up to `old` becomes one dirty piece; its entry is not used,
            // because update() takes the state from the piece before it.
            if (deadline.hasExpired()) {
                const qsizetype rest = (atEnd(old) ? text.size() : oldStart) - reached;
                if (rest > 0) {
                    fresh.push_back(Piece{rest, {}, {}, {}, true});
                    out = true;
                }
                break;
            }
        }
        replace(dirty, old, std::move(fresh));
        if (out)
            return false;
    }
    return true;
}

void ScriptAliases::replace(Place from, Place to, std::vector<Piece> with)
{
    m_mergedValid = false;
    if (m_chunks.empty())
        m_chunks.emplace_back();
    // The chunks the change spans, from `from`'s to the one holding `to`.
    const qsizetype last = qsizetype(m_chunks.size()) - 1;
    const qsizetype firstChunk = atEnd(from) ? last : from.chunk;
    qsizetype lastChunk = last;
    // When `to` is the first piece of a later chunk, nothing in that chunk changes, so it is left
    // alone and keeps its merged aliases.
    if (!atEnd(to))
        lastChunk = to.piece == 0 && to.chunk > firstChunk ? to.chunk - 1 : to.chunk;
    std::vector<Piece> pieces;
    qsizetype localFrom = 0;
    qsizetype localTo = 0;
    for (qsizetype c = firstChunk; c <= lastChunk; ++c) {
        Chunk &chunk = m_chunks[c];
        if (c == from.chunk)
            localFrom = qsizetype(pieces.size()) + from.piece;
        if (c == to.chunk)
            localTo = qsizetype(pieces.size()) + to.piece;
        // Taken off here and counted anew below, so that m_dirtyPieces stays the sum of the
        // chunks' counts.
        m_dirtyPieces -= chunk.dirty;
        std::move(chunk.pieces.begin(), chunk.pieces.end(), std::back_inserter(pieces));
    }
    if (atEnd(from))
        localFrom = qsizetype(pieces.size());
    if (atEnd(to) || to.chunk > lastChunk)
        localTo = qsizetype(pieces.size());
    pieces.erase(pieces.begin() + localFrom, pieces.begin() + localTo);
    pieces.insert(pieces.begin() + localFrom, std::make_move_iterator(with.begin()),
                  std::make_move_iterator(with.end()));

    std::vector<Chunk> rebuilt;
    const qsizetype count = qsizetype(pieces.size());
    // Up to 128 pieces stay in one chunk, and more are cut by 64: 130 become 64, 64 and 2. No
    // chunk is made for an empty list.
    const qsizetype size = count <= 2 * kChunk ? count : kChunk;
    for (qsizetype begin = 0; begin < count; begin += size) {
        Chunk chunk;
        const qsizetype end = std::min(count, begin + size);
        chunk.pieces.assign(std::make_move_iterator(pieces.begin() + begin), std::make_move_iterator(pieces.begin() + end));
        for (const Piece &piece : chunk.pieces) {
            chunk.length += piece.length;
            chunk.dirty += piece.dirty ? 1 : 0;
        }
        m_dirtyPieces += chunk.dirty;
        rebuilt.push_back(std::move(chunk));
    }
    m_chunks.erase(m_chunks.begin() + firstChunk, m_chunks.begin() + lastChunk + 1);
    m_chunks.insert(m_chunks.begin() + firstChunk, std::make_move_iterator(rebuilt.begin()),
                    std::make_move_iterator(rebuilt.end()));
}

void ScriptAliases::mergeChunk(Chunk &chunk)
{
    chunk.merged.clear();
    // insert() overwrites, so of two equal aliases the later one wins.
    for (const Piece &piece : chunk.pieces) {
        for (const AliasFound &name : piece.found)
            chunk.merged.insert(name.alias, name.table);
    }
    chunk.mergedValid = true;
}

const QHash<QString, QString> &ScriptAliases::aliases(const QString &text)
{
    update(text);
    if (!m_mergedValid) {
        m_merged.clear();
        // Going in text order lets later chunks win too. Only chunks rebuilt since the last merge
        // have to be merged again.
        for (Chunk &chunk : m_chunks) {
            if (!chunk.mergedValid)
                mergeChunk(chunk);
            for (auto it = chunk.merged.cbegin(); it != chunk.merged.cend(); ++it)
                m_merged.insert(it.key(), it.value());
        }
        m_mergedValid = true;
    }
    return m_merged;
}

} // namespace marlox
