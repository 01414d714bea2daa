#pragma once

#include "model/InferredKind.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace marlox {

// One proposed column of an import: its place in the file, a safe unique name, a kind,
// whether it takes part, and up to three of its values as the file has them.
struct InferredColumn {
    qint64 id = 0;
    QString name;
    InferredKind kind = InferredKind::text;
    bool include = true;
    QStringList samples;

    friend bool operator==(const InferredColumn &, const InferredColumn &) = default;
};

size_t qHash(const InferredColumn &column, size_t seed = 0);

// Column names and kinds proposed from a sample of parsed rows.
struct CSVTypeInference {
    // One column per position of the header or the longest sampled row, named from the
    // header (sanitised, made unique) or "column" and its number.
    static QList<InferredColumn> infer(const std::optional<QStringList> &header, std::span<const QStringList> rows,
                                       qsizetype sampleLimit);
    // Nothing for a blank value. Tried in the order integer, decimal, boolean, date,
    // timestamp; anything else is text. A number spelled otherwise than plainly (see
    // plainNumber) is text: a code such as "004" or "+33" that a numeric column would
    // store as another text.
    static std::optional<InferredKind> kind(const QString &value);
    // The narrowest kind all values fit; text as soon as one value is text.
    static InferredKind kind(const QStringList &values);
    // Lower-case letters, digits and single underscores; "column" when nothing is left;
    // "_" in front of a leading digit.
    static QString sanitize(const QString &name);
    // The k-th repeat of a name becomes name_k.
    static QStringList uniqueNames(const QStringList &names);
    // The value without the horizontal white space at its ends (line breaks stay).
    static QString trimmed(const QString &value);
    // A trimmed text of the decimal form without a leading "+" and without the leading
    // zeros of its integer part ("004" → "4", "+01.50" → "1.50", "00" → "0"); any other
    // text as it is.
    static QString plainNumber(const QString &text);
};

} // namespace marlox
