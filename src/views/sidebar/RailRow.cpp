/*
 * Turns a connection's settings into the short texts a list row needs: a monogram, a one-line
 * address, a tooltip and a symbol name. The texts build on one another, as the tooltip puts a name
 * line above the subtitle, the subtitle extends the endpoint, and the endpoint shortens a file
 * path through abbreviatingHome. No state is kept between calls.
 */
#include "views/sidebar/RailRow.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace marlox {

namespace {

// The first `count` grapheme clusters of a word, or the whole word when it is shorter.
QString leadingCharacters(const QString &word, int count)
{
    // Cutting at grapheme boundaries keeps a letter and its combining accent together, where
    // left(count) could split them.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder answers -1 once the word is used up, so `end` stays at the last boundary
        // found.
        if (next < 0)
            break;
        end = next;
    }
    return word.left(end);
}

} // namespace

QString RailRow::badge(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[ \\-_.()]"));
    // Skipping empty parts lets runs of separators count as one: "prod--db (eu)" gives prod, db
    // and eu, and the badge PD.
    const QStringList words = name.split(separators, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return leadingCharacters(words.first(), 2).toUpper();
    return (leadingCharacters(words.at(0), 1) + leadingCharacters(words.at(1), 1)).toUpper();
}

QString RailRow::endpoint(const ConnectionConfig &config)
{
    if (config.kind == DatabaseKind::sqlite)
        return abbreviatingHome(config.filePath);
    QString text;
    if (!config.user.isEmpty())
        text += config.user + u'@';
    text += config.host;
    if (config.port >= 1)
        text += u':' + QString::number(config.port);
    text += u'/' + config.database;
    return text;
}

QString RailRow::subtitle(const ConnectionConfig &config)
{
    const QString text = endpoint(config);
    return config.ssh && config.kind != DatabaseKind::sqlite ? text + QStringLiteral(" · ssh") : text;
}

QString RailRow::helpText(const ConnectionConfig &config)
{
    QString text = config.displayName();
    if (config.color != EnvironmentColor::none)
        text += QStringLiteral("  (") + environmentName(config.color) + u')';
    return text + u'\n' + subtitle(config);
}

QString RailRow::symbol(const ConnectionConfig &config)
{
    if (config.ssh)
        return QStringLiteral("lock");
    switch (config.kind) {
    case DatabaseKind::postgres: return QStringLiteral("engine.postgres");
    case DatabaseKind::mysql: return QStringLiteral("engine.mysql");
    case DatabaseKind::sqlite: return QStringLiteral("engine.sqlite");
    case DatabaseKind::mongo: return QStringLiteral("engine.mongo");
    }
    return QStringLiteral("cylinder");
}

QString abbreviatingHome(const QString &path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps a sibling folder out: with the home /home/dev, the path
    // /home/dev2/a.db stays as it is.
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

} // namespace marlox
