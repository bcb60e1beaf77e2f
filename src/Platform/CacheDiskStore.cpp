#include "Platform/CacheDiskStore.h"

#include "Platform/CheckedFrame.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zdict.h>
#include <zstd.h>

#include <algorithm>
#include <malloc.h>
#include <pthread.h>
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

// The entry's bytes; none when the value is not a checked frame or is damaged.
std::optional<QByteArray> columnEntry(sqlite3_stmt* stmt, int col, const CheckedFrame::Dictionaries& dictionaries)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    return CheckedFrame::decompress(QByteArrayView(data, sqlite3_column_bytes(stmt, col)), dictionaries);
}

// Small entries share most of their text with one another: a dictionary trained on the first
// large batch compresses them several times better. It is kept in the file for good.
constexpr size_t dictionarySize = 64 * 1024;
constexpr qsizetype dictionarySamples = 400;      // the fewest entries worth training on
constexpr size_t dictionarySampleBytes = 4 << 20; // the most text trained on

constexpr qsizetype largeWrite = 10000;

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

// Opens the file's two connections and makes its tables; the result code of what failed.
int openFile(const QByteArray& file, sqlite3** writer, sqlite3** reader)
{
    *writer = *reader = nullptr;
    if (!openConnection(file, writer))
        return SQLITE_CANTOPEN;
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        // Rows in insertion order keep the pages full; the key has its own index.
                        "CREATE TABLE IF NOT EXISTS Entry(key TEXT PRIMARY KEY NOT NULL,"
                        " value BLOB NOT NULL, expiry INTEGER NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS Dictionary(id INTEGER PRIMARY KEY, content BLOB NOT NULL);";
    const int code = sqlite3_exec(*writer, setup, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK || !openConnection(file, reader)) {
        sqlite3_close(*writer);
        *writer = nullptr;
        return code != SQLITE_OK ? code : SQLITE_CANTOPEN;
    }
    return SQLITE_OK;
}

bool isDamaged(int code)
{
    return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT;
}

// Moves the file beside itself under the damaged suffix, its journals first, so that what is set
// aside stays whole and a new file starts without them; an earlier file set aside is replaced.
// False when the file stays in place.
bool setAside(const QString& file)
{
    for (const char* journal : {"-wal", "-shm", "-journal", ""}) {
        const QString from = file + QLatin1String(journal);
        const QString to = file + QLatin1String(CacheDiskStore::damagedSuffix) + QLatin1String(journal);
        QFile::remove(to);
        if (QFile::exists(from) && !QFile::rename(from, to))
            return false;
    }
    return true;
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
    const QString file = QDir(folder).filePath(QLatin1String(fileName));
    sqlite3* writer = nullptr;
    sqlite3* reader = nullptr;
    int code = openFile(file.toUtf8(), &writer, &reader);
    // A file that is no database, or a damaged one, never opens: being a cache, it is set aside and
    // made anew. A file that is locked, unreadable or read-only is left as it is.
    if (isDamaged(code) && setAside(file))
        code = openFile(file.toUtf8(), &writer, &reader);
    if (code != SQLITE_OK)
        return nullptr;
    std::shared_ptr<CacheDiskStore> store(new CacheDiskStore(folder, reader, writer));
    registry().insert(folder, store);
    return store;
}

CacheDiskStore::CacheDiskStore(QString folderPath, sqlite3* reader, sqlite3* writer)
    : m_folderPath(std::move(folderPath)), m_reader(reader), m_writer(writer)
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "LibraryCache");
        writerLoop();
    });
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
    for (ZSTD_DDict* dict : std::as_const(m_readDictionaries))
        ZSTD_freeDDict(dict);
    ZSTD_freeCDict(m_writeDictionary);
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
    return columnEntry(s.stmt, 0, [this](unsigned id) { return readDictionary(id); });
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
    const CheckedFrame::Dictionaries dictionaries = [this](unsigned id) { return readDictionary(id); };
    found.reserve(found.size() + qsizetype(array.size()));
    while (sqlite3_step(s.stmt) == SQLITE_ROW) {
        if (std::optional<QByteArray> value = columnEntry(s.stmt, 1, dictionaries))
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

ZSTD_DDict* CacheDiskStore::readDictionary(unsigned id)
{
    // m_readMutex is held by the reading caller.
    if (ZSTD_DDict* known = m_readDictionaries.value(id))
        return known;
    Statement s(m_reader, "SELECT content FROM Dictionary WHERE id = ?1");
    if (!s)
        return nullptr;
    sqlite3_bind_int64(s.stmt, 1, sqlite3_int64(id));
    if (sqlite3_step(s.stmt) != SQLITE_ROW)
        return nullptr;
    ZSTD_DDict* dict = ZSTD_createDDict(sqlite3_column_blob(s.stmt, 0), size_t(sqlite3_column_bytes(s.stmt, 0)));
    if (dict)
        m_readDictionaries.insert(id, dict);
    return dict;
}

void CacheDiskStore::prepareWriteDictionary(const std::vector<QByteArray>& samples)
{
    if (m_writeDictionary)
        return;
    {
        Statement s(m_writer, "SELECT content FROM Dictionary ORDER BY rowid DESC LIMIT 1");
        if (s && sqlite3_step(s.stmt) == SQLITE_ROW) {
            m_writeDictionary = ZSTD_createCDict(sqlite3_column_blob(s.stmt, 0),
                                                 size_t(sqlite3_column_bytes(s.stmt, 0)),
                                                 CheckedFrame::compressionLevel);
            return;
        }
    }
    if (qsizetype(samples.size()) < dictionarySamples)
        return;
    QByteArray joined;
    std::vector<size_t> sizes;
    for (const QByteArray& sample : samples) {
        joined += sample;
        sizes.push_back(size_t(sample.size()));
    }
    QByteArray dictionary(qsizetype(dictionarySize), Qt::Uninitialized);
    const size_t size = ZDICT_trainFromBuffer(dictionary.data(), dictionarySize, joined.constData(), sizes.data(),
                                              unsigned(sizes.size()));
    if (ZDICT_isError(size))
        return;
    Statement insert(m_writer, "INSERT OR IGNORE INTO Dictionary(id, content) VALUES (?1, ?2)");
    if (!insert)
        return;
    sqlite3_bind_int64(insert.stmt, 1, sqlite3_int64(ZDICT_getDictID(dictionary.constData(), size)));
    sqlite3_bind_blob(insert.stmt, 2, dictionary.constData(), int(size), SQLITE_STATIC);
    if (sqlite3_step(insert.stmt) == SQLITE_DONE)
        m_writeDictionary = ZSTD_createCDict(dictionary.constData(), size, CheckedFrame::compressionLevel);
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
        qsizetype written = 0;
        for (const auto& batch : batches)
            written += batch->size();
        // Building that many entries freed much more memory than it keeps: give it back.
        if (written >= largeWrite)
            malloc_trim(0);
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
    // The first entries are the samples of a dictionary when the file has none yet.
    std::vector<QByteArray> encoded;
    if (!m_writeDictionary) {
        size_t bytes = 0;
        for (auto it = ordered.cbegin(); it != ordered.cend() && bytes < dictionarySampleBytes; ++it) {
            encoded.push_back(it->second->encode());
            bytes += size_t(encoded.back().size());
        }
        prepareWriteDictionary(encoded);
    }
    bool ok = true;
    {
        Statement s(m_writer, "INSERT OR REPLACE INTO Entry(key, value, expiry) VALUES (?1, ?2, ?3)");
        Statement remove(m_writer, "DELETE FROM Entry WHERE key = ?1");
        // Every frame carries a checksum of its content, so that a read tells damage from data.
        const CheckedFrame::Compressor context = CheckedFrame::compressor(m_writeDictionary);
        ok = s && remove && context;
        QByteArray compressed;
        for (size_t i = 0; ok && i < ordered.size(); ++i) {
            const QByteArray value = i < encoded.size() ? std::exchange(encoded[i], {}) : ordered[i].second->encode();
            const QByteArray& key = ordered[i].first;
            if (!CheckedFrame::compress(context.get(), value, compressed)) {
                // Not written: the key's older entry goes too, so that the key is a miss, built again.
                sqlite3_bind_text(remove.stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
                ok = sqlite3_step(remove.stmt) == SQLITE_DONE;
                sqlite3_reset(remove.stmt);
                continue;
            }
            sqlite3_bind_text(s.stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_blob(s.stmt, 2, compressed.constData(), int(compressed.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s.stmt, 3, ordered[i].second->expiry);
            ok = sqlite3_step(s.stmt) == SQLITE_DONE;
            sqlite3_reset(s.stmt);
        }
    }
    if (!ok || sqlite3_exec(m_writer, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_writer, "ROLLBACK", nullptr, nullptr, nullptr);
}
