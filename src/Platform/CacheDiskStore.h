#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;

// The disk layer of the record caches: one SQLite file in a cache folder holding encoded entries
// under text keys, each with its recorded expiry (kept, never enforced). Keys are column values,
// never file names. Writes are buffered and written by flush() in one transaction. Thread-safe;
// every user of one folder shares one instance.
class CacheDiskStore
{
public:
    // The store of the folder, created with the folder when needed; null when the folder or its
    // file cannot be created or opened.
    static std::shared_ptr<CacheDiskStore> shared(const QString& folderPath);

    ~CacheDiskStore();
    CacheDiskStore(const CacheDiskStore&) = delete;
    CacheDiskStore& operator=(const CacheDiskStore&) = delete;

    QString folderPath() const { return m_folderPath; }

    // The stored bytes of the key (buffered writes included); none on a miss or a failed read.
    std::optional<QByteArray> read(const QString& key);
    // The stored entries among the keys, in one query; keys without entry are left out.
    QHash<QString, QByteArray> readMany(const QStringList& keys);
    // Buffers an entry (replacing any under the key) until the next flush().
    void write(const QString& key, const QByteArray& value, qint64 expiryMsecsSinceEpoch);
    // Writes the buffered entries in one transaction. A failed write is dropped silently.
    void flush();

    // The file that holds the entries.
    static constexpr const char* fileName = "entries.sqlite3";

private:
    struct Pending
    {
        QByteArray value;
        qint64 expiry;
    };

    CacheDiskStore(QString folderPath, sqlite3* db);

    QString m_folderPath;
    QMutex m_mutex;
    sqlite3* m_db;
    QHash<QString, Pending> m_pending;
};
