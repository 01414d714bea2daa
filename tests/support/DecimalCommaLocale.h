#pragma once

#include <QByteArray>
#include <QLocale>

namespace marlox::test {

// For the life of the object the C library and Qt's default locale write numbers with a
// decimal comma (German), as on a user's machine set up that way. Qt itself sets the C
// library locale from the environment at start-up, so code that uses printf, strtod or
// QLocale for texts that must stay in C syntax breaks under it. When the system has no
// such locale, one is compiled once per process with localedef into a temporary folder.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale &) = delete;
    DecimalCommaLocale &operator=(const DecimalCommaLocale &) = delete;

    // False when no decimal-comma locale could be set; callers skip then.
    bool active() const { return m_active; }

private:
    QByteArray m_previousCLocale;
    QLocale m_previousQtLocale;
    bool m_active = false;
};

} // namespace marlox::test
