#pragma once

#include "session/EditFixture.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"

#include <QString>

namespace marlox::test {

// A long text that the engine builds itself, so that no statement of the test carries
// it: `unit` repeated `times` times, each unit ended by CR LF when `crlf` is set.
struct LongText {
    const char *name;
    QString unit;
    bool crlf;
    qsizetype times;

    QString text() const { return (crlf ? unit + QStringLiteral("\r\n") : unit).repeated(times); }

    // The SQL expression that gives the text on `engine`.
    QString sql(Engine engine) const
    {
        const QString count = QString::number(times);
        switch (engine) {
        case Engine::postgres:
            return QStringLiteral("repeat('") + unit + (crlf ? QStringLiteral("' || E'\\r\\n'") : QStringLiteral("'"))
                + QStringLiteral(", ") + count + u')';
        case Engine::mariadb:
            return QStringLiteral("REPEAT(CONCAT('") + unit
                + (crlf ? QStringLiteral("', CHAR(13, 10 USING utf8mb4))") : QStringLiteral("')"))
                + QStringLiteral(", ") + count + u')';
        case Engine::sqlite:
            // zeroblob(n) in hexadecimal is n times "00".
            return QStringLiteral("replace(hex(zeroblob(") + count + QStringLiteral(")), '00', '") + unit
                + (crlf ? QStringLiteral("' || char(13, 10))") : QStringLiteral("')"));
        }
        return {};
    }
};

// A column that holds any of them.
inline QString longTextType(Engine engine)
{
    return engine == Engine::mariadb ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT");
}

// Past the 32,767 characters a Qt line field keeps by default, and still quick to edit.
inline const LongText k100KB{"100,000 characters", QStringLiteral("long "), false, 20000};
// 10 MB on one line, and 10 MB of Windows text lines.
inline const LongText k10MBLine{"10 MB on one line", QStringLiteral("long "), false, 2000000};
inline const LongText k10MBLines{"10 MB of CR LF lines", QStringLiteral("long ").repeated(15), true, 130000};

// A table of one row (1, the text) in a column `big` that holds it, on `engine`.
inline std::unique_ptr<EditFixture> openLongText(Engine engine, const LongText &text)
{
    return EditFixture::open(engine, QStringLiteral("id INTEGER PRIMARY KEY, big ") + longTextType(engine),
                             QStringLiteral("(1, ") + text.sql(engine) + u')');
}

// Applies the tab's staged edits and checks that the engine then holds `expected` in the
// row's `big`, by its own count of the characters and as the text.
inline void expectHeldAfterApply(TabModel &tab, const EditFixture &fixture, const QString &expected)
{
    EXPECT_FALSE(runTask(tab.apply(true)).has_value());
    const SQLDialect dialect = fixture.other->dialect();
    const QString length = fixture.engine == Engine::mariadb ? QStringLiteral("CHAR_LENGTH") : QStringLiteral("length");
    const SqlOutcome counted = fixture.other->run(QStringLiteral("SELECT ") + length + QStringLiteral("(big) FROM ")
                                                  + dialect.quoteIdentifier(fixture.name));
    ASSERT_TRUE(counted.error.isEmpty()) << counted.error.toStdString();
    const QList<TextRow> rows = fixture.dump();
    ASSERT_FALSE(counted.rows.isEmpty() || rows.isEmpty());
    EXPECT_EQ(counted.rows.first().first().value_or(QString()).toLongLong(), expected.size());
    EXPECT_TRUE(rows.first().at(1) == Cell(expected)) << "the engine holds another text";
}

} // namespace marlox::test
