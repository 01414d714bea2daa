/*
 * Builds the error for a cancelled operation and turns a database error into texts: a labelled
 * code, advice on what to do next, and the message as a C string. Advice is chosen by SQLSTATE or
 * by the wording of the message, so errors without an SQLSTATE can get it too.
 */
#include "model/DatabaseError.h"

namespace marlox {

namespace {

const QString kReferencedRowAdvice = QStringLiteral(
    "This change conflicts with a related table. For an insert or update, check that the referenced row "
    "exists. For a delete, remove or reassign the referencing rows first; automatic row deletion requires "
    "an ON DELETE CASCADE relationship.");
const QString kDependentObjectsAdvice = QStringLiteral(
    "Other tables or views depend on this table. For Drop or Truncate, review the Cascade option in the "
    "confirmation dialog to include dependencies, or cancel and handle them separately.");
const QString kUniqueAdvice =
    QStringLiteral("A row already uses this unique value. Choose a different value or edit the existing row.");
const QString kNotNullAdvice =
    QStringLiteral("A required column is empty. Enter a value instead of NULL and try again.");

} // namespace

DatabaseError DatabaseError::cancelledError()
{
    DatabaseError error(QStringLiteral("Cancelled"));
    error.sqlState = QStringLiteral("57014");
    error.cancelled = true;
    return error;
}

std::optional<QString> DatabaseError::codeText() const
{
    if (!sqlState)
        return std::nullopt;
    return (codeKind == CodeKind::engineCode ? QStringLiteral("Code ") : QStringLiteral("SQLSTATE ")) + *sqlState;
}

std::optional<QString> DatabaseError::recoverySuggestion() const
{
    // An sqlState without a value compares unequal to every code, and a code of the engine's own
    // numbering is not compared at all.
    const auto stateIs = [this](const char *code) {
        return codeKind == CodeKind::sqlState && sqlState == QLatin1String(code);
    };
    const auto mentions = [this](const char *text) {
        return message.contains(QLatin1String(text), Qt::CaseInsensitive);
    };

    if (stateIs("23503") || mentions("FOREIGN KEY constraint failed"))
        return kReferencedRowAdvice;
    // 0A000 covers many unsupported operations, so the message must mention a foreign key as well.
    if (stateIs("2BP01") || (stateIs("0A000") && mentions("foreign key")))
        return kDependentObjectsAdvice;
    if (stateIs("23505") || mentions("UNIQUE constraint failed"))
        return kUniqueAdvice;
    if (stateIs("23502") || mentions("NOT NULL constraint failed"))
        return kNotNullAdvice;
    return std::nullopt;
}

const char *DatabaseError::what() const noexcept
{
    // The bytes are kept in m_what because the returned pointer must outlive this call; it holds
    // until the next what() or the end of this object.
    m_what = message.toUtf8();
    return m_what.constData();
}

} // namespace marlox
