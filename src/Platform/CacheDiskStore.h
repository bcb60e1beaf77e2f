#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;
struct ZSTD_CDict_s;
struct ZSTD_DDict_s;

// The disk layer of the record caches: one SQLite file in a cache folder holding encoded entries
// under text keys, each with its recorded expiry (kept, never enforced). Keys are column values,
// never file names. Entries are compressed on disk, small ones with a dictionary trained once
// on the file's first large batch, each frame with a checksum of its content: a value that fails
// it, or has none (as the entries of older files), reads as a miss.
// Writes are buffered; flush() hands them to the store's own writer thread, which encodes,
// compresses and writes them in one transaction per batch while readers go on. Reads see every
// entry written or buffered. Thread-safe; every user of one folder shares one instance.
class CacheDiskStore
{
public:
    // Makes the bytes of an entry; called on the writer thread (or by a read of an unwritten entry).
    using Encoder = std::function<QByteArray()>;

    // The store of the folder, created with the folder when needed; null when the folder or its
    // file cannot be created or opened. A file that is no database, or a damaged one, is set aside
    // under the damaged suffix and a new one made.
    static std::shared_ptr<CacheDiskStore> shared(const QString& folderPath);

    // Writes everything buffered or handed over before it returns.
    ~CacheDiskStore();
    CacheDiskStore(const CacheDiskStore&) = delete;
    CacheDiskStore& operator=(const CacheDiskStore&) = delete;

    QString folderPath() const { return m_folderPath; }

    // The stored bytes of the key (unwritten entries included); none on a miss or a failed read.
    std::optional<QByteArray> read(const QString& key);
    // The stored entries among the keys, in one query; keys without entry are left out.
    QHash<QString, QByteArray> readMany(const QStringList& keys);
    // Buffers an entry (replacing any under the key) until the next flush().
    void write(const QString& key, const QByteArray& value, qint64 expiryMsecsSinceEpoch);
    void write(const QString& key, Encoder encode, qint64 expiryMsecsSinceEpoch);
    // Hands the buffered entries to the writer thread and returns at once. A failed write is
    // dropped silently.
    void flush();
    // Blocks until every entry handed over so far is written (or dropped).
    void waitForWrites();

    // The file that holds the entries.
    static constexpr const char* fileName = "entries.sqlite3";
    // Added to the name of a file set aside as damaged (and its journals' names before their own
    // suffix, so that they stay paired).
    static constexpr const char* damagedSuffix = ".damaged";

private:
    struct Pending
    {
        Encoder encode;
        qint64 expiry;
    };
    using Batch = QHash<QString, Pending>;

    CacheDiskStore(QString folderPath, sqlite3* reader, sqlite3* writer);
    // The unwritten entry of the key, if any; m_mutex held.
    const Pending* unwritten(const QString& key) const;
    void writerLoop();
    void writeBatches(const std::deque<std::shared_ptr<const Batch>>& batches);
    // The dictionary of the file (trained on the samples when there is none yet); writer thread.
    void prepareWriteDictionary(const std::vector<QByteArray>& samples);
    // The dictionary with that id from the file; m_readMutex held.
    ZSTD_DDict_s* readDictionary(unsigned id);

    QString m_folderPath;
    QMutex m_readMutex; // the reader connection
    sqlite3* m_reader;
    sqlite3* m_writer;  // used on the writer thread only
    ZSTD_CDict_s* m_writeDictionary = nullptr;       // writer thread
    QHash<unsigned, ZSTD_DDict_s*> m_readDictionaries; // m_readMutex

    std::mutex m_mutex; // what follows
    std::condition_variable m_wake;
    std::condition_variable m_written;
    Batch m_buffer;
    std::deque<std::shared_ptr<const Batch>> m_queue; // handed over, oldest first, not yet written
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};
