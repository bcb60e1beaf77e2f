#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

#include <optional>

// A text-keyed store of decoded images in two layers: memory (decoded images, bounded by their
// total size, least recently used first out) and a folder on disk (encoded images, unbounded,
// kept across runs). Entries never expire. Keys may be any text: each entry's file name is a
// hash of its key, and the file repeats the key so that only an exact match is a hit. The
// encoded image is kept with a checksum of its content: a file that fails it is a miss.
// Not thread-safe: used by its owner's thread only.
class ImageCache
{
public:
    static constexpr qint64 defaultMemoryLimitBytes = 128 * 1024 * 1024;

    // The folder is created when missing; when that fails the cache works from memory only.
    explicit ImageCache(const QString& folderPath, qint64 memoryLimitBytes = defaultMemoryLimitBytes);

    // The image stored under the key, or none. A disk entry that cannot be read or decoded is a miss.
    std::optional<QImage> image(const QString& key);

    // Stores the image under the key in both layers. `encoded` is the image's encoded form as
    // written to disk; when empty, the image is encoded as PNG. Returns false when the disk
    // entry could not be written (the memory entry is kept); an entry that cannot be made
    // removes the key's older one from disk.
    bool insert(const QString& key, const QImage& image, const QByteArray& encoded = {});

    // The encoded form that the disk layer holds under the key, or none.
    std::optional<QByteArray> encoded(const QString& key) const;

    QString folderPath() const { return m_folder; }
    // The disk file of a key: "<folder>/<hex SHA-256 of the key's UTF-8>".
    QString filePathForKey(const QString& key) const;

    // The folder of the artwork cache: $XDG_CACHE_HOME/Bramlow/ArtDealer.ImageCache.
    static QString artworkFolder();

private:
    QString m_folder;
    QCache<QString, QImage> m_memory; // cost in KiB
};
