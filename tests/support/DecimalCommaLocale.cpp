/*
 * Switches the C library and Qt's default locale to German number formatting and back again. The
 * constructor tries the installed locale first and compiles one with localedef only when that
 * fails, then tries once more. The compiled folder and LOCPATH outlast the object, so later
 * objects can use them.
 */
#include "support/DecimalCommaLocale.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <memory>
#include <cstring>

namespace marlox::test {

namespace {

constexpr const char *kLocaleName = "de_DE.UTF-8";

bool setCommaLocale()
{
    return std::setlocale(LC_ALL, kLocaleName) && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

// Compiles the locale into a folder that lives until the process ends, then goes with it,
// and points the C library at it.
bool compileCommaLocale()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (folder)
        return true;
    auto candidate = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/marlox-locale-XXXXXX"));
    if (!candidate->isValid())
        return false;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"),
                                                  candidate->filePath(QString::fromLatin1(kLocaleName))});
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit
        || localedef.exitCode() != 0)
        return false;
    // Kept only on success: a failed candidate deletes its folder on return, and the next call
    // tries afresh.
    folder = std::move(candidate);
    qputenv("LOCPATH", folder->path().toLocal8Bit());
    return true;
}

} // namespace

// The name is copied because a later setlocale call may overwrite the C library's own buffer. A
// default-constructed QLocale holds Qt's current default, which the destructor puts back.
DecimalCommaLocale::DecimalCommaLocale()
    : m_previousCLocale(std::setlocale(LC_ALL, nullptr))
{
    m_active = setCommaLocale() || (compileCommaLocale() && setCommaLocale());
    if (m_active)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    std::setlocale(LC_ALL, m_previousCLocale.constData());
    QLocale::setDefault(m_previousQtLocale);
}

} // namespace marlox::test
