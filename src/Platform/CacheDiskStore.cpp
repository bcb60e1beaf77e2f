#include "Platform/CacheDiskStore.h"

#include <QDir>
#include <QMutexLocker>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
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

constexpr int compressionLevel = 3;

bool isCompressed(const char* data, size_t size)
{
    static constexpr unsigned char magic[4] = {0x28, 0xB5, 0x2F, 0xFD}; // a zstd frame
    return size >= 4 && std::memcmp(data, magic, 4) == 0;
}

// The entry's bytes: decompressed when compressed, as they are otherwise (JSON text never starts
// with a zstd frame's magic); none when a compressed entry is damaged.
std::optional<QByteArray> columnEntry(sqlite3_stmt* stmt, int col, ZSTD_DCtx* context)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    const size_t size = size_t(sqlite3_column_bytes(stmt, col));
    if (!data)
        return QByteArray();
    if (!isCompressed(data, size))
        return QByteArray(data, qsizetype(size));
    const unsigned long long original = ZSTD_getFrameContentSize(data, size);
    if (original == ZSTD_CONTENTSIZE_UNKNOWN || original == ZSTD_CONTENTSIZE_ERROR || original > (1ull << 31))
        return std::nullopt;
    QByteArray out(qsizetype(original), Qt::Uninitialized);
    const size_t written = ZSTD_decompressDCtx(context, out.data(), size_t(out.size()), data, size);
    if (ZSTD_isError(written) || written != original)
        return std::nullopt;
    return out;
}

bool openConnection(const QByteArray& file, sqlite3** db)
{
    if (sqlite3_open_v2(file.constData(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(*db, 5000);
    return true;
}

// One decompression context per reading thread.
ZSTD_DCtx* decompressionContext()
{
    thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    return context.get();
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
    sqlite3* writer = nullptr;
    if (!openConnection(file, &writer))
        return nullptr;
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        // Rows in insertion order keep the pages full; the key has its own index.
                        "CREATE TABLE IF NOT EXISTS Entry(key TEXT PRIMARY KEY NOT NULL,"
                        " value BLOB NOT NULL, expiry INTEGER NOT NULL);";
    sqlite3* reader = nullptr;
    if (sqlite3_exec(writer, setup, nullptr, nullptr, nullptr) != SQLITE_OK || !openConnection(file, &reader)) {
        sqlite3_close(writer); // not a database, read-only, ...
        return nullptr;
    }
    std::shared_ptr<CacheDiskStore> store(new CacheDiskStore(folder, reader, writer));
    registry().insert(folder, store);
    return store;
}

CacheDiskStore::CacheDiskStore(QString folderPath, sqlite3* reader, sqlite3* writer)
    : m_folderPath(std::move(folderPath)), m_reader(reader), m_writer(writer)
{
    m_thread = std::thread([this] { writerLoop(); });
}

CacheDiskStore::~CacheDiskStore()
{
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    sqlite3_close(m_reader);
    sqlite3_close(m_writer);
    QMutexLocker lock(&registryMutex);
    auto it = registry().find(m_folderPath);
    if (it != registry().end() && it->expired())
        registry().erase(it);
}

const CacheDiskStore::Pending* CacheDiskStore::unwritten(const QString& key) const
{
    if (auto it = m_buffer.constFind(key); it != m_buffer.cend())
        return &*it;
    for (auto batch = m_queue.crbegin(); batch != m_queue.crend(); ++batch) {
        if (auto it = (*batch)->constFind(key); it != (*batch)->cend())
            return &*it;
    }
    return nullptr;
}

std::optional<QByteArray> CacheDiskStore::read(const QString& key)
{
    {
        std::unique_lock lock(m_mutex);
        if (const Pending* entry = unwritten(key)) {
            Encoder encode = entry->encode;
            lock.unlock();
            return encode();
        }
    }
    // An entry that left the queue above is committed by now, so the query below sees it.
    QMutexLocker lock(&m_readMutex);
    Statement s(m_reader, "SELECT value FROM Entry WHERE key = ?1");
    if (!s)
        return std::nullopt;
    bindText(s.stmt, 1, key);
    if (sqlite3_step(s.stmt) != SQLITE_ROW)
        return std::nullopt;
    return columnEntry(s.stmt, 0, decompressionContext());
}

QHash<QString, QByteArray> CacheDiskStore::readMany(const QStringList& keys)
{
    QHash<QString, QByteArray> found;
    if (keys.isEmpty())
        return found;
    nlohmann::json array = nlohmann::json::array();
    QList<std::pair<QString, Encoder>> fromMemory;
    {
        std::lock_guard lock(m_mutex);
        for (const QString& key : keys) {
            if (const Pending* entry = unwritten(key))
                fromMemory.append({key, entry->encode});
            else
                array.push_back(key.toStdString());
        }
    }
    for (const auto& [key, encode] : fromMemory)
        found.insert(key, encode());
    if (array.empty())
        return found;
    QMutexLocker lock(&m_readMutex);
    Statement s(m_reader, "SELECT key, value FROM Entry WHERE key IN (SELECT value FROM json_each(?1))");
    if (!s)
        return found;
    const std::string json = array.dump();
    sqlite3_bind_text(s.stmt, 1, json.data(), int(json.size()), SQLITE_STATIC);
    ZSTD_DCtx* context = decompressionContext();
    found.reserve(found.size() + qsizetype(array.size()));
    while (sqlite3_step(s.stmt) == SQLITE_ROW) {
        if (std::optional<QByteArray> value = columnEntry(s.stmt, 1, context))
            found.insert(columnText(s.stmt, 0), std::move(*value));
    }
    return found;
}

void CacheDiskStore::write(const QString& key, const QByteArray& value, qint64 expiryMsecsSinceEpoch)
{
    write(key, [value] { return value; }, expiryMsecsSinceEpoch);
}

void CacheDiskStore::write(const QString& key, Encoder encode, qint64 expiryMsecsSinceEpoch)
{
    std::lock_guard lock(m_mutex);
    m_buffer.insert(key, Pending{std::move(encode), expiryMsecsSinceEpoch});
}

void CacheDiskStore::flush()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_buffer.isEmpty())
            return;
        m_queue.push_back(std::make_shared<const Batch>(std::exchange(m_buffer, {})));
    }
    m_wake.notify_all();
}

void CacheDiskStore::waitForWrites()
{
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void CacheDiskStore::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        // Everything handed over so far goes into one transaction.
        const std::deque<std::shared_ptr<const Batch>> batches = m_queue;
        m_writing = true;
        lock.unlock();
        writeBatches(batches);
        lock.lock();
        m_queue.erase(m_queue.begin(), m_queue.begin() + qsizetype(batches.size()));
        m_writing = false;
        m_written.notify_all();
    }
}

void CacheDiskStore::writeBatches(const std::deque<std::shared_ptr<const Batch>>& batches)
{
    // The latest entry of each key, in key order: each insert lands next to the previous one in
    // the table's tree.
    std::vector<std::pair<QByteArray, const Pending*>> ordered;
    {
        QHash<QString, const Pending*> latest;
        for (const auto& batch : batches) {
            for (auto it = batch->cbegin(); it != batch->cend(); ++it)
                latest.insert(it.key(), &*it);
        }
        ordered.reserve(size_t(latest.size()));
        for (auto it = latest.cbegin(); it != latest.cend(); ++it)
            ordered.emplace_back(it.key().toUtf8(), *it);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    if (sqlite3_exec(m_writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    bool ok = true;
    {
        Statement s(m_writer, "INSERT OR REPLACE INTO Entry(key, value, expiry) VALUES (?1, ?2, ?3)");
        ok = bool(s);
        std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
        QByteArray compressed;
        for (auto it = ordered.cbegin(); ok && it != ordered.cend(); ++it) {
            const QByteArray value = it->second->encode();
            compressed.resize(qsizetype(ZSTD_compressBound(size_t(value.size()))));
            const size_t size = ZSTD_compressCCtx(context.get(), compressed.data(), size_t(compressed.size()),
                                                  value.constData(), size_t(value.size()), compressionLevel);
            const bool packed = !ZSTD_isError(size);
            sqlite3_bind_text(s.stmt, 1, it->first.constData(), int(it->first.size()), SQLITE_STATIC);
            if (packed)
                sqlite3_bind_blob(s.stmt, 2, compressed.constData(), int(size), SQLITE_STATIC);
            else
                sqlite3_bind_blob(s.stmt, 2, value.constData(), int(value.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s.stmt, 3, it->second->expiry);
            ok = sqlite3_step(s.stmt) == SQLITE_DONE;
            sqlite3_reset(s.stmt);
        }
    }
    if (!ok || sqlite3_exec(m_writer, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_writer, "ROLLBACK", nullptr, nullptr, nullptr);
}
