#include "Platform/ImageCache.h"
#include "support/CompressionFaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

QImage filled(QColor color, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ImageCache, AnyKeyTextStaysInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ArtDealer.ImageCache"));
    const QStringList keys = {
        QStringLiteral("3-Song-A-B-artwork"),
        QStringLiteral("../../escape-artwork"),
        QStringLiteral("AC/DC-Back in Black-album-artwork"),
        QStringLiteral("nul\u0000inside-artwork"),
        QString(300, QLatin1Char('x')) + QStringLiteral("-artwork"),
        QStringLiteral("Ñandú Ørsted-Café-album-artwork"),
        QString(),
    };
    {
        ImageCache cache(folder);
        for (int i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(cache.insert(keys[i], filled(QColor::fromHsv(i * 40, 255, 255))));
    }
    // One flat file per key, nothing outside the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), keys.size());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"ArtDealer.ImageCache"});

    // A new cache on the same folder (a later run) reads every entry back from disk.
    ImageCache later(folder);
    for (int i = 0; i < keys.size(); ++i) {
        const auto image = later.image(keys[i]);
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(image->pixel(0, 0), QColor::fromHsv(i * 40, 255, 255).rgb()) << i;
    }
    // Keys that differ only by what follows a NUL or by case are different keys.
    EXPECT_FALSE(later.image(QStringLiteral("nul")));
    EXPECT_FALSE(later.image(QStringLiteral("3-song-a-b-artwork")));
}

TEST(ImageCache, KeepsEncodedBytesAndTreatsDamagedEntriesAsMisses)
{
    QTemporaryDir dir;
    ImageCache cache(dir.path());
    const QByteArray jpeg = fileBytes(fixture(QStringLiteral("cover.jpg")));
    const QImage decoded = QImage::fromData(jpeg);
    ASSERT_FALSE(decoded.isNull());
    ASSERT_TRUE(cache.insert(QStringLiteral("a"), decoded, jpeg));
    EXPECT_EQ(cache.encoded(QStringLiteral("a")), jpeg);
    // Without encoded bytes the image is stored as PNG.
    ASSERT_TRUE(cache.insert(QStringLiteral("b"), decoded));
    EXPECT_TRUE(cache.encoded(QStringLiteral("b"))->startsWith("\x89PNG"));

    // Damaged files: garbage, cut short, or holding another key (a file copied under another name).
    const QString damaged[] = {QStringLiteral("garbage"), QStringLiteral("short"), QStringLiteral("moved")};
    for (const QString& key : damaged)
        cache.insert(key, decoded, jpeg);
    ImageCache fresh(dir.path());
    {
        QFile f(fresh.filePathForKey(QStringLiteral("garbage")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image cache entry");
    }
    QFile::resize(fresh.filePathForKey(QStringLiteral("short")), 6);
    QFile::remove(fresh.filePathForKey(QStringLiteral("moved")));
    QFile::copy(fresh.filePathForKey(QStringLiteral("a")), fresh.filePathForKey(QStringLiteral("moved")));
    for (const QString& key : damaged)
        EXPECT_FALSE(fresh.image(key)) << key.toStdString();
    EXPECT_TRUE(fresh.image(QStringLiteral("a")));
    EXPECT_FALSE(fresh.image(QStringLiteral("never stored")));
}

// One byte of a stored entry changed, anywhere in its file: a later run reads the entry as the
// cover stored or as a miss, never as other pixels or other bytes.
TEST(ImageCache, ADamagedByteAnywhereInAnEntryIsAMiss)
{
    QTemporaryDir dir;
    const QByteArray jpeg = fileBytes(fixture(QStringLiteral("cover.jpg")));
    const QImage original = QImage::fromData(jpeg).convertToFormat(QImage::Format_ARGB32);
    const QString key = QStringLiteral("3-Song-A-B-artwork");
    const QString path = ImageCache(dir.path()).filePathForKey(key);
    ASSERT_TRUE(ImageCache(dir.path()).insert(key, original, jpeg));
    const QByteArray stored = fileBytes(path);

    int wrong = 0;
    for (qsizetype at = 0; at < stored.size(); ++at) {
        for (const char mask : {'\x01', '\xFF'}) {
            QByteArray copy = stored;
            copy[at] = char(copy[at] ^ mask);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(copy);
            file.close();
            ImageCache later(dir.path()); // memory empty
            const std::optional<QImage> image = later.image(key);
            const std::optional<QByteArray> bytes = later.encoded(key);
            if (!image && !bytes)
                continue; // a miss
            const bool same = image && image->convertToFormat(QImage::Format_ARGB32) == original && bytes == jpeg;
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << "byte " << at << " ^" << int(uchar(mask)) << " reads as "
                              << (image ? "other pixels" : "no image") << (bytes == jpeg ? "" : " and other bytes");
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << 2 * stored.size() << " damaged entries";
}

// An image that cannot be stored on disk leaves no older entry under its key to be read later.
TEST(ImageCache, AnEntryThatCannotBeWrittenRemovesTheOlderOne)
{
    QTemporaryDir dir;
    const QByteArray jpeg = fileBytes(fixture(QStringLiteral("cover.jpg")));
    const QImage image = QImage::fromData(jpeg);
    {
        ImageCache cache(dir.path());
        ASSERT_TRUE(cache.insert(QStringLiteral("k"), image, jpeg));
        TestSupport::CompressionFaults faults(jpeg.left(16));
        EXPECT_FALSE(cache.insert(QStringLiteral("k"), image, jpeg));
        EXPECT_EQ(faults.failures(), 1);
        EXPECT_TRUE(cache.image(QStringLiteral("k"))); // this run keeps it in memory
    }
    EXPECT_FALSE(ImageCache(dir.path()).image(QStringLiteral("k")));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(ImageCache, MemoryLayerIsBoundedAndDiskLayerIsNot)
{
    QTemporaryDir dir;
    // 64 KiB of memory; each 64x64 ARGB image takes 16 KiB decoded.
    ImageCache cache(dir.path(), 64 * 1024);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(cache.insert(QString::number(i), filled(QColor(i, 0, 0), 64)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 200);
    // Every entry is still there, the old ones from disk.
    for (int i = 0; i < 200; ++i) {
        const auto image = cache.image(QString::number(i));
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(image->pixelColor(0, 0).red(), i);
    }
}

TEST(ImageCache, FolderThatCannotBeCreatedLeavesAMemoryCache)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile(blocker).open(QIODevice::WriteOnly);
    ImageCache cache(blocker + QStringLiteral("/cache"));
    EXPECT_FALSE(cache.insert(QStringLiteral("k"), filled(Qt::red)));
    EXPECT_TRUE(cache.image(QStringLiteral("k")));
}
