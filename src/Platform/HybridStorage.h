#pragma once

#include "Platform/CacheDiskStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A typed key-value storage with a memory layer over a disk layer. Values are turned into bytes
// and back by a transformer; an entry that does not decode reads as a miss. Expiry dates are
// recorded with every entry and never enforced; nothing is ever removed. Not thread-safe: one
// owner thread (the disk layer underneath may be shared).
template <typename T>
class HybridStorage
{
public:
    struct Transformer
    {
        std::function<QByteArray(const T&)> encode;
        std::function<std::optional<T>(const QByteArray&)> decode;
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
          m_transformer(std::move(transformer)), m_disk(std::move(diskStore))
    {
    }

    bool hasDiskLayer() const { return m_disk != nullptr; }

    // The memory entry, else the decoded disk entry (then kept in memory); none on any failure.
    std::optional<T> object(const QString& key)
    {
        if (auto it = m_memory.constFind(key); it != m_memory.cend())
            return it->value;
        if (!m_disk || m_absentOnDisk.contains(key))
            return std::nullopt;
        std::optional<QByteArray> bytes = m_disk->read(key);
        if (!bytes)
            return std::nullopt;
        std::optional<T> value = m_transformer.decode(*bytes);
        if (value)
            remember(key, *value);
        return value;
    }

    // Stores in memory at once and on disk at the next flush().
    void setObject(const QString& key, const T& value)
    {
        remember(key, value);
        m_absentOnDisk.remove(key);
        if (m_disk)
            m_disk->write(key, m_transformer.encode(value), m_diskExpiry);
    }

    // Loads the disk entries of the keys that memory lacks, in one read.
    void prefetch(const QStringList& keys)
    {
        if (!m_disk)
            return;
        QStringList missing;
        for (const QString& key : keys) {
            if (!m_memory.contains(key))
                missing.append(key);
        }
        prefetchMissing(missing);
    }

    // The same for keys known to be absent from memory: no memory lookup first.
    void prefetchMissing(const QStringList& missing)
    {
        if (!m_disk || missing.isEmpty())
            return;
        const QHash<QString, QByteArray> found = m_disk->readMany(missing);
        for (const QString& key : missing) {
            auto it = found.constFind(key);
            std::optional<T> value = it != found.cend() ? m_transformer.decode(*it) : std::nullopt;
            if (value)
                remember(key, std::move(*value));
            else
                m_absentOnDisk.insert(key); // a miss either way: no second read of it
        }
    }

    bool inMemory(const QString& key) const { return m_memory.contains(key); }

    // The memory entry alone, no disk read; valid until the next write or prefetch.
    const T* peek(const QString& key) const
    {
        auto it = m_memory.constFind(key);
        return it != m_memory.cend() ? &it->value : nullptr;
    }

    void flush()
    {
        if (m_disk)
            m_disk->flush();
    }

private:
    struct Entry
    {
        T value;
        qint64 expiry; // msecs since epoch
    };

    void remember(const QString& key, T value)
    {
        m_memory.insert(key, Entry{std::move(value), QDateTime::currentMSecsSinceEpoch() + m_memoryExpirySeconds * 1000});
    }

    qint64 m_diskExpiry;
    qint64 m_memoryExpirySeconds;
    Transformer m_transformer;
    std::shared_ptr<CacheDiskStore> m_disk;
    QHash<QString, Entry> m_memory;
    QSet<QString> m_absentOnDisk; // keys that a prefetch found missing or unreadable
};
