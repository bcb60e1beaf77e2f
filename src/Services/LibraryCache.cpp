/*
 * Implements the LibraryCache template: turning entry text back into records, building key text,
 * and the lookup-or-build path over HybridStorage, for the four record types instantiated at the
 * end. Decoding tries RecordJsonReader's fast reader first and falls back to a full JSON parse
 * through T::fromJson. A lookup composes the key, asks the storage for a value, and on a miss
 * stores the builder's result and returns it.
 */
#include "Services/LibraryCache.h"

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/RecordJsonReader.h"
#include "Models/RecordJsonWriter.h"
#include "Models/Track.h"

#include <QStandardPaths>

namespace {

// Only declared here; the four specializations below are the only definitions, so readFast exists
// just for Track, Artist, Album and Genre.
template <typename T>
std::optional<T> readFast(const QByteArray& bytes, RecordJsonReader::Sharing* sharing);
template <>
std::optional<Track> readFast(const QByteArray& bytes, RecordJsonReader::Sharing* sharing)
{
    return RecordJsonReader::readTrack(bytes, sharing);
}
template <>
std::optional<Artist> readFast(const QByteArray& bytes, RecordJsonReader::Sharing* sharing)
{
    return RecordJsonReader::readArtist(bytes, sharing);
}
template <>
std::optional<Album> readFast(const QByteArray& bytes, RecordJsonReader::Sharing* sharing)
{
    return RecordJsonReader::readAlbum(bytes, sharing);
}
template <>
std::optional<Genre> readFast(const QByteArray& bytes, RecordJsonReader::Sharing* sharing)
{
    return RecordJsonReader::readGenre(bytes, sharing);
}

template <typename T>
QByteArray encode(const T& value)
{
    return RecordJsonWriter::encode(value); // the text of toJson()
}

} // namespace

template <typename T>
std::optional<T> LibraryCache<T>::decode(const QByteArray& bytes)
{
    // With a null sharing pointer, nested records are decoded afresh rather than taken from
    // already-held records.
    if (std::optional<T> value = readFast<T>(bytes, nullptr))
        return value;
    // Anything the fast reader is unsure of: the JSON library decides.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr,
                                                                /*allow_exceptions=*/false);
    // Exceptions are disabled in the parse, so malformed text ends up as a discarded value and is
    // reported as no value (a miss) instead of throwing.
    if (json.is_discarded())
        return std::nullopt;
    return T::fromJson(json);
}

template <typename T>
std::optional<T> LibraryCache<T>::readSharing(const QByteArray& bytes, RecordJsonReader::Sharing& sharing)
{
    return readFast<T>(bytes, &sharing);
}

template <typename T>
QString LibraryCache<T>::folderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Bramlow/LibraryCache");
}

// The disk configuration records an expiry two hours after construction; encode and decode form
// the transformer, and the disk store is obtained per folder path through CacheDiskStore::shared.
template <typename T>
LibraryCache<T>::LibraryCache()
    : m_storage({QStringLiteral("LibraryCache"),
                 QDateTime::currentDateTimeUtc().addSecs(diskExpirySeconds), 0, QString()},
                {memoryExpirySeconds, 0, 0}, {&encode<T>, &LibraryCache<T>::decode}, CacheDiskStore::shared(folderPath()))
{
}

template <typename T>
QString LibraryCache<T>::uuidText(const QUuid& uuid)
{
    // For example, a UUID printed as "{1a2b...}" becomes "1A2B..." without braces, matching the
    // key text.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

template <typename T>
QString LibraryCache<T>::key(const QString& uuidText, const std::optional<QString>& suffix)
{
    if (!suffix)
        return uuidText;
    // For example, uuidText "AB12" with suffix "cover" gives the key "AB12-cover".
    return uuidText + QLatin1Char('-') + *suffix;
}

template <typename T>
std::optional<T> LibraryCache<T>::getOrInitObject(const QUuid& uuid, const std::optional<QString>& suffix,
                                                  const Builder& initObject)
{
    return getOrInitObject(uuidText(uuid), suffix, initObject);
}

template <typename T>
std::optional<T> LibraryCache<T>::getOrInitObject(const QString& uuidText,
                                                  const std::optional<QString>& suffix,
                                                  const Builder& initObject)
{
    const CacheKey k = CacheKey::ofText(key(uuidText, suffix));
    if (Value cached = m_storage.object(k))
        return *cached;
    // A miss without a builder stores nothing, so a later call with a builder still builds.
    if (!initObject)
        return std::nullopt;
    return *m_storage.setObject(k, initObject());
}

template <typename T>
typename LibraryCache<T>::Value LibraryCache<T>::getOrInit(const CacheKey& key, const Builder& initObject)
{
    // Returns the storage's shared Value itself rather than a copy of T.
    if (Value cached = m_storage.object(key))
        return cached;
    return m_storage.setObject(key, initObject());
}

// Explicit instantiations let other translation units use these definitions for these four types.
template class LibraryCache<Track>;
template class LibraryCache<Artist>;
template class LibraryCache<Album>;
template class LibraryCache<Genre>;
