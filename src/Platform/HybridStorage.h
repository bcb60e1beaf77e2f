#pragma once

#include "Platform/CacheDiskStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// A key of the storage in binary form: a UUID with an optional suffix, as in "UUID" or
// "UUID-suffix" (the UUID text in upper case), or any other text kept as it is. Two keys are
// equal exactly when their texts are.
struct CacheKey
{
    QUuid uuid;                    // null for a key that is not an upper-case UUID text
    bool isUuid = false;
    bool hasSuffix = false;
    QString rest;                  // the suffix of a UUID key; the whole text of any other key

    static CacheKey ofUuid(const QUuid& uuid, const QString* suffix = nullptr)
    {
        CacheKey key;
        key.uuid = uuid;
        key.isUuid = true;
        if (suffix) {
            key.hasSuffix = true;
            key.rest = *suffix;
        }
        return key;
    }
    // The key of a text; an upper-case UUID text (36 characters) at its start gives a UUID key.
    static CacheKey ofText(const QString& text)
    {
        if (text.size() >= 36 && (text.size() == 36 || text.at(36) == QLatin1Char('-'))) {
            const QStringView head = QStringView(text).left(36);
            const QUuid uuid = QUuid::fromString(head);
            if (!uuid.isNull() && uuid.toString(QUuid::WithoutBraces).toUpper() == head) {
                CacheKey key = ofUuid(uuid);
                if (text.size() > 36) {
                    key.hasSuffix = true;
                    key.rest = text.mid(37);
                }
                return key;
            }
        }
        CacheKey key;
        key.rest = text;
        return key;
    }

    QString text() const
    {
        if (!isUuid)
            return rest;
        QString t = uuid.toString(QUuid::WithoutBraces).toUpper();
        if (hasSuffix)
            t += QLatin1Char('-') + rest;
        return t;
    }

    bool operator==(const CacheKey& other) const
    {
        return uuid == other.uuid && isUuid == other.isUuid && hasSuffix == other.hasSuffix && rest == other.rest;
    }
};

inline size_t qHash(const CacheKey& key, size_t seed = 0) noexcept
{
    if (key.isUuid && key.rest.isEmpty())
        return qHash(key.uuid, seed) ^ size_t(key.hasSuffix);
    return qHashMulti(seed, key.uuid, key.isUuid, key.hasSuffix, key.rest);
}

// A typed key-value storage with a memory layer over a disk layer. Values are turned into bytes
// and back by a transformer; an entry that does not decode reads as a miss. The memory layer holds
// each value once, behind a shared pointer that others may share. Expiry dates are recorded with
// every entry and never enforced; nothing is ever removed. Not thread-safe: one owner thread (the
// disk layer underneath may be shared, and encodes on its own thread).
template <typename T>
class HybridStorage
{
public:
    using Value = std::shared_ptr<const T>;
    struct Transformer
    {
        QByteArray (*encode)(const T&);                       // called on the disk layer's thread
        std::optional<T> (*decode)(const QByteArray&);
    };
    struct DiskConfig
    {
        QString name;          // folder name under the user's cache folder
        QDateTime expiry;      // absolute date recorded with every entry written
        qint64 maxSize = 0;    // 0: no limit
        QString directory;     // parent folder; empty: the user's cache folder
    };
    struct MemoryConfig
    {
        qint64 expirySeconds = 0; // recorded per write
        qint64 countLimit = 0;    // 0: no limit
        qint64 totalCostLimit = 0;
    };

    // A disk layer that cannot be prepared leaves the storage in memory only.
    HybridStorage(const DiskConfig& disk, const MemoryConfig& memory, Transformer transformer,
                  std::shared_ptr<CacheDiskStore> diskStore)
        : m_diskExpiry(disk.expiry.toMSecsSinceEpoch()), m_memoryExpirySeconds(memory.expirySeconds),
          m_transformer(transformer), m_disk(std::move(diskStore))
    {
    }

    bool hasDiskLayer() const { return m_disk != nullptr; }

    // The memory entry, else the decoded disk entry (then kept in memory); null on any failure.
    Value object(const CacheKey& key)
    {
        if (auto it = m_memory.constFind(key); it != m_memory.cend())
            return it->value;
        if (!m_disk || m_absentOnDisk.contains(key))
            return nullptr;
        std::optional<QByteArray> bytes = m_disk->read(key.text());
        if (!bytes)
            return nullptr;
        std::optional<T> value = m_transformer.decode(*bytes);
        if (!value)
            return nullptr;
        return remember(key, std::make_shared<const T>(std::move(*value)));
    }

    // Stores in memory at once and on disk behind the caller, after the next flush().
    Value setObject(const CacheKey& key, T value)
    {
        Value stored = remember(key, std::make_shared<const T>(std::move(value)));
        m_absentOnDisk.remove(key);
        if (m_disk) {
            auto encode = m_transformer.encode;
            m_disk->write(key.text(), [encode, stored] { return encode(*stored); }, m_diskExpiry);
        }
        return stored;
    }

    // Keeps a value in memory that equals what the disk holds under the key (a copy nested in
    // another entry); nothing is written. The memory entry wins when there is one.
    Value adopt(const CacheKey& key, Value value)
    {
        if (auto it = m_memory.constFind(key); it != m_memory.cend())
            return it->value;
        return remember(key, std::move(value));
    }

    // Loads the disk entries of the keys that memory lacks, in one read.
    void prefetch(const QList<CacheKey>& keys)
    {
        if (!m_disk)
            return;
        QList<CacheKey> missing;
        for (const CacheKey& key : keys) {
            if (!m_memory.contains(key))
                missing.append(key);
        }
        prefetchMissing(missing);
    }

    // The same for keys known to be absent from memory: no memory lookup first. Each decoded value
    // is handed to `onDecoded` before it is kept (to share what it nests).
    template <typename OnDecoded>
    void prefetchMissing(const QList<CacheKey>& missing, OnDecoded&& onDecoded)
    {
        prefetchMissingDecoding(missing, m_transformer.decode, std::forward<OnDecoded>(onDecoded));
    }
    // The same with a decoder of the caller's in place of the transformer's.
    template <typename Decode, typename OnDecoded>
    void prefetchMissingDecoding(const QList<CacheKey>& missing, Decode&& decode, OnDecoded&& onDecoded)
    {
        if (!m_disk || missing.isEmpty())
            return;
        QStringList texts;
        texts.reserve(missing.size());
        for (const CacheKey& key : missing)
            texts.append(key.text());
        const QHash<QString, QByteArray> found = m_disk->readMany(texts);
        for (qsizetype i = 0; i < missing.size(); ++i) {
            const CacheKey& key = missing[i];
            auto it = found.constFind(texts[i]);
            std::optional<T> value = it != found.cend() ? decode(*it) : std::nullopt;
            if (value) {
                onDecoded(*value);
                remember(key, std::make_shared<const T>(std::move(*value)));
            } else {
                m_absentOnDisk.insert(key); // a miss either way: no second read of it
            }
        }
    }
    void prefetchMissing(const QList<CacheKey>& missing)
    {
        prefetchMissing(missing, [](T&) {});
    }

    bool inMemory(const CacheKey& key) const { return m_memory.contains(key); }

    // The memory entry alone, no disk read; null when there is none.
    Value peek(const CacheKey& key) const
    {
        auto it = m_memory.constFind(key);
        return it != m_memory.cend() ? it->value : nullptr;
    }
    // The same without touching the reference count; valid while the storage lives.
    const T* peekRaw(const CacheKey& key) const
    {
        auto it = m_memory.constFind(key);
        return it != m_memory.cend() ? it->value.get() : nullptr;
    }

    // Hands what was stored since the last flush to the disk layer; returns at once.
    void flush()
    {
        if (m_disk)
            m_disk->flush();
    }
    // Blocks until the disk layer has written everything handed over.
    void waitForWrites()
    {
        if (m_disk)
            m_disk->waitForWrites();
    }

private:
    struct Entry
    {
        Value value;
        qint64 expiry; // msecs since epoch
    };

    Value remember(const CacheKey& key, Value value)
    {
        m_memory.insert(key, Entry{value, QDateTime::currentMSecsSinceEpoch() + m_memoryExpirySeconds * 1000});
        return value;
    }

    qint64 m_diskExpiry;
    qint64 m_memoryExpirySeconds;
    Transformer m_transformer;
    std::shared_ptr<CacheDiskStore> m_disk;
    QHash<CacheKey, Entry> m_memory;
    QSet<CacheKey> m_absentOnDisk; // keys that a prefetch found missing or unreadable
};
