#pragma once

#include "Platform/HybridStorage.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The record cache of Library: value records in their JSON form under their record's UUID text
// (upper case), or that text followed by "-" and a suffix. A memory layer over one disk file in
// the folder "LibraryCache" of the user's cache folder, shared by every LibraryCache. Entries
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

    // Brings the disk entries of these keys into memory in one read.
    void prefetch(const QStringList& keys) { m_storage.prefetch(keys); }
    // The same for keys that memory is known to lack.
    void prefetchMissing(const QStringList& keys) { m_storage.prefetchMissing(keys); }
    bool inMemory(const QString& key) const { return m_storage.inMemory(key); }
    // The memory entry of the key alone; valid until the next store or prefetch.
    const T* peek(const QString& key) const { return m_storage.peek(key); }
    // Writes what was stored since the last flush, in one transaction.
    void flush() { m_storage.flush(); }
    bool hasDiskLayer() const { return m_storage.hasDiskLayer(); }

    // $XDG_CACHE_HOME/Bramlow/LibraryCache
    static QString folderPath();

private:
    HybridStorage<T> m_storage;
};
