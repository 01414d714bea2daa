#pragma once

#include "model/SQLToken.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace marlox {

// The reader behind SQLText::aliases, in steps: the SQL editor reads a long script's
// aliases statement by statement and reads again only what an edit touched.

// One name the reader found, with the table it stands for.
struct AliasFound {
    QString alias;
    QString table;
    friend bool operator==(const AliasFound &, const AliasFound &) = default;
};

// Where the reader stands between tokens: how deep in parentheses, and whether a comma
// reads another table of a FROM list.
struct AliasWalk {
    int depth = 0;
    bool inList = false;
    friend bool operator==(const AliasWalk &, const AliasWalk &) = default;
};

// Reads the significant tokens of `text` from `walk` on: appends what it finds in text
// order (a name found again later stands for its later table) and answers where it stands
// after the last token. It never reads across a ";", so a text cut after each ";" reads,
// piece by piece with the walk carried over, exactly as it reads whole.
AliasWalk readAliases(QStringView text, const QList<SQLToken> &significant, AliasWalk walk, QList<AliasFound> &found);

} // namespace marlox
