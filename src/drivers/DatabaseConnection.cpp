#include "drivers/DatabaseConnection.h"

namespace marlox {

// The defaults answer at once and never touch the driver's queue.

DatabaseConnection::~DatabaseConnection() = default;

QCoro::Task<QList<ForeignKeyInfo>> DatabaseConnection::foreignKeys(TableRef, CancelToken)
{
    co_return QList<ForeignKeyInfo>();
}

QCoro::Task<std::optional<QueryResult>> DatabaseConnection::activity(CancelToken)
{
    co_return std::optional<QueryResult>();
}

QCoro::Task<QList<DBObject>> DatabaseConnection::objects(CancelToken)
{
    co_return QList<DBObject>();
}

QCoro::Task<QString> DatabaseConnection::objectDDL(DBObject, CancelToken)
{
    co_return QString();
}

std::optional<QString> DatabaseConnection::dropObjectSQL(const DBObject &) const
{
    return std::nullopt;
}

QCoro::Task<TableSizes> DatabaseConnection::tableSizes(CancelToken)
{
    co_return TableSizes();
}

std::function<void()> DatabaseConnection::cancelHook(const CancelToken &token)
{
    if (!token)
        return {};
    return [this] { cancel(); };
}

} // namespace marlox
