/*
 * Keeps decoded images in a QCache bounded by cost and their encoded bytes in one file per key
 * under the folder. image() tries memory first, then reads and checks the file through encoded(),
 * decodes it and caches it. insert() fills memory, encodes as PNG when no bytes are given, wraps
 * the bytes in a checked frame and writes header, key and frame through QSaveFile. Because the
 * header repeats the key, a file holding another key reads as a miss.
 */
#include "Platform/ImageCache.h"

#include "Platform/CheckedFrame.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

namespace {
// File layout: magic, key length (32-bit big-endian), key in UTF-8, then the encoded image in a
// checked frame (the bare image of older files reads as a miss).
constexpr char magic[4] = {'B', 'I', 'C', '1'};
// Four magic bytes plus the 32-bit key length; the key's UTF-8 follows right after.
constexpr int headerSize = 8;

qsizetype costOf(const QImage& image)
{
    // Cost in KiB, at least 1: a 512-byte image costs 1, a 4 MiB image costs 4096.
    return qMax<qsizetype>(1, image.sizeInBytes() / 1024);
}
} // namespace

ImageCache::ImageCache(const QString& folderPath, qint64 memoryLimitBytes)
    : m_folder(folderPath)
{
    // Same KiB unit as costOf; the default 128 MiB gives a maximum cost of 131072.
    m_memory.setMaxCost(qMax<qint64>(1, memoryLimitBytes / 1024));
    QDir().mkpath(m_folder);
}

QString ImageCache::artworkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Bramlow/ArtDealer.ImageCache");
}

QString ImageCache::filePathForKey(const QString& key) const
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(hash);
}

std::optional<QByteArray> ImageCache::encoded(const QString& key) const
{
    QFile file(filePathForKey(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const QByteArray keyBytes = key.toUtf8();
    if (data.size() < headerSize || !data.startsWith(QByteArray::fromRawData(magic, 4)))
        return std::nullopt;
    const quint32 keyLength = qFromBigEndian<quint32>(data.constData() + 4);
    // The stored length must equal this key's, and the size check keeps the key slice inside data.
    if (keyLength != quint32(keyBytes.size()) || data.size() < headerSize + qsizetype(keyLength))
        return std::nullopt;
    if (QByteArrayView(data).sliced(headerSize, keyLength) != QByteArrayView(keyBytes))
        return std::nullopt;
    return CheckedFrame::decompress(QByteArrayView(data).sliced(headerSize + keyLength));
}

std::optional<QImage> ImageCache::image(const QString& key)
{
    if (const QImage* cached = m_memory.object(key))
        return *cached;
    const std::optional<QByteArray> bytes = encoded(key);
    if (!bytes)
        return std::nullopt;
    QImage decoded = QImage::fromData(*bytes);
    if (decoded.isNull())
        return std::nullopt;
    // QCache takes ownership of the pointer and may delete it on eviction, so it gets its own
    // copy.
    m_memory.insert(key, new QImage(decoded), costOf(decoded));
    return decoded;
}

bool ImageCache::insert(const QString& key, const QImage& image, const QByteArray& encoded)
{
    if (image.isNull())
        return false;
    m_memory.insert(key, new QImage(image), costOf(image));

    QByteArray body = encoded;
    if (body.isEmpty()) {
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        // A failed PNG save clears partial bytes, so the empty check below removes the disk entry.
        if (!image.save(&buffer, "PNG"))
            body.clear();
    }
    const CheckedFrame::Compressor context = CheckedFrame::compressor();
    QByteArray frame;
    if (body.isEmpty() || !context || !CheckedFrame::compress(context.get(), body, frame)) {
        // No older entry is left to be read in a later run.
        QFile::remove(filePathForKey(key));
        return false;
    }
    const QByteArray keyBytes = key.toUtf8();
    QByteArray header(headerSize, '\0');
    std::copy(std::begin(magic), std::end(magic), header.begin());
    qToBigEndian<quint32>(quint32(keyBytes.size()), header.data() + 4);

    // QSaveFile replaces the target only on commit, so a failed write leaves the older file as it
    // was.
    QSaveFile file(filePathForKey(key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(header);
    file.write(keyBytes);
    file.write(frame);
    return file.commit();
}
