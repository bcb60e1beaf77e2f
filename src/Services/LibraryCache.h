#pragma once

#include "Models/RecordJsonReader.h"
#include "Platform/HybridStorage.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The record cache of Library: value records in their JSON form under their record's UUID text
// (upper case), or that text followed by "-" and a suffix. A memory layer over one disk file in
// the folder "LibraryCache" of the user's cache folder, shared by every LibraryCache, which writes
// behind the caller on its own thread. The memory layer is keyed by the binary UUID. Entries
// are never removed and their recorded expiry is never enforced. A read that fails is a miss; a
// write that fails is ignored. Used on one thread (Library's).
template <typename T>
class LibraryCache
{
public:
    using Builder = std::function<T()>;

    static constexpr qint64 diskExpirySeconds = 7200;
    static constexpr qint64 memoryExpirySeconds = 36000;

    // The JSON transformer of T and the fixed configuration; memory only when the disk layer
    // cannot be prepared.
    LibraryCache();

    // The cached value of the key, else the builder's value, stored and returned; none on a
    // miss without builder.
    std::optional<T> getOrInitObject(const QUuid& uuid, const std::optional<QString>& suffix,
                                     const Builder& initObject = {});
    // The same with the UUID already in its key form (as the store keeps it).
    std::optional<T> getOrInitObject(const QString& uuidText, const std::optional<QString>& suffix,
                                     const Builder& initObject = {});

    // "UUID" or "UUID-suffix" (an empty suffix gives "UUID-").
    static QString key(const QString& uuidText, const std::optional<QString>& suffix);
    static QString uuidText(const QUuid& uuid);

    using Value = typename HybridStorage<T>::Value;
    // The lookup above on a binary key, giving the shared memory value.
    Value getOrInit(const CacheKey& key, const Builder& initObject);

    // Brings the disk entries of these keys into memory in one read.
    void prefetch(const QList<CacheKey>& keys) { m_storage.prefetch(keys); }
    // The same for keys that memory is known to lack; each decoded value passes `onDecoded` first.
    template <typename OnDecoded>
    void prefetchMissing(const QList<CacheKey>& keys, OnDecoded&& onDecoded)
    {
        m_storage.prefetchMissing(keys, std::forward<OnDecoded>(onDecoded));
    }
    void prefetchMissing(const QList<CacheKey>& keys) { m_storage.prefetchMissing(keys); }
    // The same, decoding with `sharing`: nested records already held are taken, not decoded again.
    // An entry only the JSON library can read passes `onDecoded` instead.
    template <typename OnDecoded>
    void prefetchMissing(const QList<CacheKey>& keys, RecordJsonReader::Sharing& sharing, OnDecoded&& onDecoded)
    {
        m_storage.prefetchMissingDecoding(
            keys,
            [&sharing, &onDecoded](const QByteArray& bytes) {
                if (std::optional<T> value = readSharing(bytes, sharing))
                    return value;
                std::optional<T> value = decode(bytes);
                if (value)
                    onDecoded(*value);
                return value;
            },
            [](T&) {});
    }
    // Keeps in memory a value equal to the key's entry (a copy nested in another entry).
    Value adopt(const CacheKey& key, Value value) { return m_storage.adopt(key, std::move(value)); }
    bool inMemory(const CacheKey& key) const { return m_storage.inMemory(key); }
    // The memory entry of the key alone.
    Value peek(const CacheKey& key) const { return m_storage.peek(key); }
    const T* peekRaw(const CacheKey& key) const { return m_storage.peekRaw(key); }
    // Hands what was stored since the last flush to the disk layer's own thread.
    void flush() { m_storage.flush(); }
    // Blocks until the disk layer has written what was handed over.
    void waitForWrites() { m_storage.waitForWrites(); }
    bool hasDiskLayer() const { return m_storage.hasDiskLayer(); }

    // $XDG_CACHE_HOME/Bramlow/LibraryCache
    static QString folderPath();

    // An entry's text to its value: the fast reader, else the JSON library; none when neither reads it.
    static std::optional<T> decode(const QByteArray& bytes);
    // The fast reader alone, taking nested records from `sharing`.
    static std::optional<T> readSharing(const QByteArray& bytes, RecordJsonReader::Sharing& sharing);

private:
    HybridStorage<T> m_storage;
};
