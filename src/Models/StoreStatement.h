#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

struct sqlite3_stmt;

// A prepared statement borrowed from a StoreContext's cache (or owned, when the cached one is
// in use). Reset and unbound when it finishes, fails or is destroyed, so no read transaction is
// left open. Parameters are 1-based, columns 0-based.
class StoreStatement
{
public:
    StoreStatement(StoreStatement&& other) noexcept;
    StoreStatement& operator=(StoreStatement&& other) noexcept;
    StoreStatement(const StoreStatement&) = delete;
    StoreStatement& operator=(const StoreStatement&) = delete;
    ~StoreStatement();

    StoreStatement& bind(int index, qint64 value);
    StoreStatement& bind(int index, int value) { return bind(index, qint64(value)); }
    StoreStatement& bind(int index, double value);
    StoreStatement& bind(int index, const QString& value);
    StoreStatement& bind(int index, const QByteArray& value);
    StoreStatement& bind(int index, std::nullopt_t);
    // Null, bool, integers, double, QString and QByteArray; anything else throws StoreError.
    StoreStatement& bind(int index, const QVariant& value);
    template <typename T>
    StoreStatement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }

    // True when a row is available; false when the statement has finished (it is then reset).
    // Throws StoreError on failure (the statement is reset).
    bool step();
    // Steps until the statement has finished.
    void exec();
    // Resets the statement and clears its bindings.
    void reset();

    int columnCount() const;
    bool isNull(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QByteArray blob(int col) const;
    std::optional<qint64> optInt64(int col) const;
    std::optional<double> optReal(int col) const;
    std::optional<QString> optText(int col) const;
    QUuid uuid(int col) const; // from the 8-4-4-4-12 text form; null when unreadable

private:
    friend class StoreContext;
    StoreStatement(sqlite3_stmt* stmt, bool* inUse);

    void check(int rc, int index);
    void release();

    sqlite3_stmt* m_stmt = nullptr;
    bool* m_inUse = nullptr; // cache flag of a borrowed statement; null when owned
};
