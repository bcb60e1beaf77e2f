/*
 * Wraps one prepared SQLite statement as a move-only handle that binds parameters, steps rows and
 * reads columns. A handle either borrows a statement from a cache, whose busy flag it clears when
 * released, or owns one and finalizes it. Every release resets the statement and clears its
 * bindings, so the next user starts clean. Bind failures reset and throw StoreError; step failures
 * reset and throw with the step's result code.
 */
#include "Models/StoreStatement.h"

#include "Models/StoreError.h"

#include <sqlite3.h>

#include <utility>

// A null inUse makes this handle the statement's owner: release() finalizes it instead of handing
// it back.
StoreStatement::StoreStatement(sqlite3_stmt* stmt, bool* inUse) : m_stmt(stmt), m_inUse(inUse) {}

// The source is left empty, so its destructor releases nothing.
StoreStatement::StoreStatement(StoreStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_inUse(std::exchange(other.m_inUse, nullptr))
{
}

StoreStatement& StoreStatement::operator=(StoreStatement&& other) noexcept
{
    // A self-move would otherwise release the statement and leave this handle empty.
    if (this != &other) {
        release();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_inUse = std::exchange(other.m_inUse, nullptr);
    }
    return *this;
}

StoreStatement::~StoreStatement()
{
    release();
}

void StoreStatement::release()
{
    if (!m_stmt)
        return;
    // A statement returned mid-step would keep its read transaction open and carry its old values
    // into the next use.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (m_inUse)
        *m_inUse = false;
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_inUse = nullptr;
}

void StoreStatement::check(int rc, int index)
{
    if (rc == SQLITE_OK)
        return;
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    // A failed bind also drops the bindings made before it, so the statement never runs
    // half-bound.
    reset();
    throw StoreError(QStringLiteral("Could not bind parameter %1: %2").arg(index).arg(message), rc);
}

StoreStatement& StoreStatement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), index);
    return *this;
}

StoreStatement& StoreStatement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value), index);
    return *this;
}

StoreStatement& StoreStatement::bind(int index, const QString& value)
{
    // Null QStrings are bound as empty text, not as NULL: text attributes that may be none
    // go through std::optional.
    const QByteArray utf8 = value.toUtf8();
    // SQLite binds NULL for a null data pointer, so a null QString's empty UTF-8 is given as the
    // literal "" to store empty text.
    check(sqlite3_bind_text64(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), sqlite3_uint64(utf8.size()),
                              SQLITE_TRANSIENT, SQLITE_UTF8),
          index);
    return *this;
}

StoreStatement& StoreStatement::bind(int index, const QByteArray& value)
{
    // Same for blobs: a null QByteArray is stored as a zero-length blob, not NULL.
    check(sqlite3_bind_blob64(m_stmt, index, value.isNull() ? "" : value.constData(), sqlite3_uint64(value.size()),
                              SQLITE_TRANSIENT),
          index);
    return *this;
}

StoreStatement& StoreStatement::bind(int index, std::nullopt_t)
{
    check(sqlite3_bind_null(m_stmt, index), index);
    return *this;
}

StoreStatement& StoreStatement::bind(int index, const QVariant& value)
{
    if (value.isNull())
        return bind(index, std::nullopt);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return bind(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Values above the qint64 maximum, e.g. 2^63, would turn negative, so they fall through to
        // the type error.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            break;
        return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QString:
        return bind(index, value.toString());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    default:
        break;
    }
    reset();
    throw StoreError(QStringLiteral("Cannot bind a value of type %1 to parameter %2")
                         .arg(QLatin1String(value.metaType().name()))
                         .arg(index));
}

bool StoreStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Ends the statement's read transaction at once.
        sqlite3_reset(m_stmt);
        return false;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    // Resetting after a failure lets the statement run again from its start; sqlite3_reset keeps
    // its bindings.
    sqlite3_reset(m_stmt);
    throw StoreError(message, rc);
}

void StoreStatement::exec()
{
    // Steps to the end, discarding rows; the final step() has already reset the statement.
    while (step()) {
    }
}

void StoreStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int StoreStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool StoreStatement::isNull(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

// SQLite reads NULL as 0 here; optInt64() tells the two apart.
qint64 StoreStatement::int64(int col) const
{
    return sqlite3_column_int64(m_stmt, col);
}

double StoreStatement::real(int col) const
{
    return sqlite3_column_double(m_stmt, col);
}

QString StoreStatement::text(int col) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    const int size = sqlite3_column_bytes(m_stmt, col);
    // NULL gives a null QString, empty text an empty one.
    return data ? QString::fromUtf8(data, size) : QString();
}

QByteArray StoreStatement::blob(int col) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    const int size = sqlite3_column_bytes(m_stmt, col);
    // SQLite gives a null pointer for a zero-length blob as for NULL, so both come back as a null
    // QByteArray.
    return data ? QByteArray(data, size) : QByteArray();
}

std::optional<qint64> StoreStatement::optInt64(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return int64(col);
}

std::optional<double> StoreStatement::optReal(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return real(col);
}

std::optional<QString> StoreStatement::optText(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return text(col);
}

QUuid StoreStatement::uuid(int col) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    const int size = sqlite3_column_bytes(m_stmt, col);
    if (!data)
        return {};
    // Text that does not parse as a UUID gives a null QUuid.
    return QUuid::fromString(QLatin1StringView(data, size));
}
