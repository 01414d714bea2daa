#include "backup/PsqlRestoreFilter.h"

#include <QRandomGenerator>

namespace marlox {

namespace {

QByteArray randomKey()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray key(32, Qt::Uninitialized);
    // sizeof counts the closing zero byte, so less one it gives 62, and bounded excludes its
    // limit: indexes run from 0 to 61.
    for (char &c : key)
        c = alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)];
    return key;
}

// \restrict or \unrestrict as psql reads a meta-command's name: after white space, up to
// white space or the line's end.
bool isRestrictLine(QByteArrayView line)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    qsizetype i = 0;
    while (i < line.size() && space(line[i]))
        ++i;
    for (QByteArrayView command : {QByteArrayView("\\restrict"), QByteArrayView("\\unrestrict")}) {
        const qsizetype end = i + command.size();
        if (line.sliced(i).startsWith(command) && (end == line.size() || space(line[end])))
            return true;
    }
    return false;
}

} // namespace

PsqlRestoreFilter::PsqlRestoreFilter() : m_key(randomKey()) {}

PsqlRestoreFilter::PsqlRestoreFilter(QByteArray key) : m_key(std::move(key)) {}

QByteArray PsqlRestoreFilter::header() const
{
    return QByteArrayLiteral("\\restrict ") + m_key + '\n';
}

QByteArray PsqlRestoreFilter::push(QByteArrayView chunk)
{
    QByteArray out;
    m_lines.push(chunk, [&](QByteArrayView line) { filterLine(line, out); });
    return out;
}

QByteArray PsqlRestoreFilter::finish()
{
    QByteArray out;
    m_lines.finish([&](QByteArrayView line) { filterLine(line, out); });
    return out;
}

void PsqlRestoreFilter::filterLine(QByteArrayView line, QByteArray &out)
{
    ++m_line;
    // Each reader is called for every line, dropped ones included, because its state depends on
    // all the lines before.
    const bool top = m_standardStrings.readLine(line, m_line) == PsqlScript::At::top;
    const bool topEitherWay = m_escapingStrings.readLine(line, m_line) == PsqlScript::At::top && top;
    if (!(topEitherWay && isRestrictLine(line)))
        out += line;
}

} // namespace marlox
