#pragma once

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace marlox::test {

// The process's local time zone set to `zone` (a TZ value such as "Europe/Berlin") for
// the life of the object, and put back afterwards.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalTimeZone(const LocalTimeZone &) = delete;
    LocalTimeZone &operator=(const LocalTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

// The zones every test of times runs under: UTC, and zones whose clocks jump forward and
// back on different dates, one of them far from UTC on the other side of the date line.
inline constexpr const char *kTestTimeZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Pacific/Apia"};

} // namespace marlox::test
