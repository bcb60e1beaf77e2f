#include "Platform/CacheDiskStore.h"

#include <QDir>
#include <QMutexLocker>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QMutex registryMutex;
QHash<QString, std::weak_ptr<CacheDiskStore>>& registry()
{
    static QHash<QString, std::weak_ptr<CacheDiskStore>> stores;
    return stores;
}

// Prepared statement that finalizes itself.
struct Statement
{
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* stmt, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                             sqlite3_column_bytes(stmt, col));
}

QByteArray columnBlob(sqlite3_stmt* stmt, int col)
{
    const void* data = sqlite3_column_blob(stmt, col);
    const int size = sqlite3_column_bytes(stmt, col);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

} // namespace

std::shared_ptr<CacheDiskStore> CacheDiskStore::shared(const QString& folderPath)
{
    const QString folder = QDir::cleanPath(QDir(folderPath).absolutePath());
    QMutexLocker lock(&registryMutex);
    if (std::shared_ptr<CacheDiskStore> existing = registry().value(folder).lock())
        return existing;

    if (!QDir().mkpath(folder))
        return nullptr;
    const QByteArray file = QDir(folder).filePath(QLatin1String(fileName)).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE IF NOT EXISTS Entry(key TEXT PRIMARY KEY NOT NULL,"
                        " value BLOB NOT NULL, expiry INTEGER NOT NULL) WITHOUT ROWID;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db); // not a database, read-only, ...
        return nullptr;
    }
    std::shared_ptr<CacheDiskStore> store(new CacheDiskStore(folder, db));
    registry().insert(folder, store);
    return store;
}

CacheDiskStore::CacheDiskStore(QString folderPath, sqlite3* db)
    : m_folderPath(std::move(folderPath)), m_db(db)
{
}

CacheDiskStore::~CacheDiskStore()
{
    flush();
    sqlite3_close(m_db);
    QMutexLocker lock(&registryMutex);
    auto it = registry().find(m_folderPath);
    if (it != registry().end() && it->expired())
        registry().erase(it);
}

std::optional<QByteArray> CacheDiskStore::read(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_pending.constFind(key); it != m_pending.cend())
        return it->value;
    Statement s(m_db, "SELECT value FROM Entry WHERE key = ?1");
    if (!s)
        return std::nullopt;
    bindText(s.stmt, 1, key);
    if (sqlite3_step(s.stmt) != SQLITE_ROW)
        return std::nullopt;
    return columnBlob(s.stmt, 0);
}

QHash<QString, QByteArray> CacheDiskStore::readMany(const QStringList& keys)
{
    QHash<QString, QByteArray> found;
    if (keys.isEmpty())
        return found;
    QMutexLocker lock(&m_mutex);
    nlohmann::json array = nlohmann::json::array();
    for (const QString& key : keys) {
        if (auto it = m_pending.constFind(key); it != m_pending.cend())
            found.insert(key, it->value);
        else
            array.push_back(key.toStdString());
    }
    if (array.empty())
        return found;
    Statement s(m_db, "SELECT key, value FROM Entry WHERE key IN (SELECT value FROM json_each(?1))");
    if (!s)
        return found;
    const std::string json = array.dump();
    sqlite3_bind_text(s.stmt, 1, json.data(), int(json.size()), SQLITE_STATIC);
    while (sqlite3_step(s.stmt) == SQLITE_ROW)
        found.insert(columnText(s.stmt, 0), columnBlob(s.stmt, 1));
    return found;
}

void CacheDiskStore::write(const QString& key, const QByteArray& value, qint64 expiryMsecsSinceEpoch)
{
    QMutexLocker lock(&m_mutex);
    m_pending.insert(key, Pending{value, expiryMsecsSinceEpoch});
}

void CacheDiskStore::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_pending.isEmpty())
        return;
    const QHash<QString, Pending> pending = std::exchange(m_pending, {});
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    bool ok = true;
    {
        Statement s(m_db, "INSERT OR REPLACE INTO Entry(key, value, expiry) VALUES (?1, ?2, ?3)");
        ok = bool(s);
        // In key order: each insert lands next to the previous one in the table's tree.
        std::vector<std::pair<QByteArray, const Pending*>> ordered;
        ordered.reserve(size_t(pending.size()));
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
            ordered.emplace_back(it.key().toUtf8(), &*it);
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = ordered.cbegin(); ok && it != ordered.cend(); ++it) {
            const Pending& entry = *it->second;
            sqlite3_bind_text(s.stmt, 1, it->first.constData(), int(it->first.size()), SQLITE_STATIC);
            sqlite3_bind_blob(s.stmt, 2, entry.value.constData(), int(entry.value.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s.stmt, 3, entry.expiry);
            ok = sqlite3_step(s.stmt) == SQLITE_DONE;
            sqlite3_reset(s.stmt);
        }
    }
    if (!ok || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}
