#include "backup/PsqlRestoreFilter.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace marlox {

namespace {

QByteArray randomKey()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray key(32, Qt::Uninitialized);
    for (char &c : key)
        c = alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)];
    return key;
}

bool isRestrictLine(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\\\(un)?restrict(\\s|$)"));
    return pattern.match(line).hasMatch();
}

bool startsCopyData(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*COPY\\s.*\\sFROM\\s+stdin\\b.*;\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(line).hasMatch();
}

bool endsCopyData(const QByteArray &line)
{
    QByteArray bare = line;
    while (bare.endsWith('\n') || bare.endsWith('\r'))
        bare.chop(1);
    return bare == "\\.";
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
    m_partial.append(chunk);
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype end = m_partial.indexOf('\n', start); end >= 0; end = m_partial.indexOf('\n', start)) {
        out += filterLine(m_partial.mid(start, end + 1 - start));
        start = end + 1;
    }
    m_partial.remove(0, start);
    return out;
}

QByteArray PsqlRestoreFilter::finish()
{
    QByteArray rest = filterLine(m_partial);
    m_partial.clear();
    return rest;
}

QByteArray PsqlRestoreFilter::filterLine(const QByteArray &line)
{
    if (m_inCopyData) {
        if (endsCopyData(line))
            m_inCopyData = false;
        return line;
    }
    const QString text = QString::fromUtf8(line);
    if (isRestrictLine(text))
        return QByteArray();
    if (startsCopyData(text))
        m_inCopyData = true;
    return line;
}

} // namespace marlox
