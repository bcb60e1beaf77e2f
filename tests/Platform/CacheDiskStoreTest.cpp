/*
 * Checks CacheDiskStore, a cache file per folder whose values are stored as zstd frames. Writes
 * are buffered, encoded off the caller's thread and committed in the background after flush, reads
 * also see buffered values, and many small alike entries get a trained shared dictionary. Tests
 * read and plant raw stored values through TestSupport helpers to show that old formats, damaged
 * bytes and failed compression read as misses, never as other data. CacheKey's text form for UUID
 * keys is checked at the end.
 */
#include "Platform/CacheDiskStore.h"
#include "Platform/HybridStorage.h"
#include "support/CompressionFaults.h"
#include "support/LibraryStoreFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <zstd.h>

#include <atomic>
#include <thread>

namespace {

// The entry holds 200 near-identical track objects, so it compresses to well under a quarter of
// its size, as the first test expects.
QByteArray sampleEntry()
{
    QByteArray text = "{\"id\":\"ArtistData/1\",\"name\":\"Café\",\"tracks\":[";
    for (int i = 0; i < 200; ++i)
        text += "{\"id\":\"TrackData/" + QByteArray::number(i) + "\",\"filePath\":\"/home/me/Music/a.flac\"},";
    text.chop(1);
    return text + "]}";
}

// The raw bytes stored under the key, read past the store.
QByteArray rawValue(const QString& folder, const QString& key)
{
    // This reads the file directly, so the test sees the stored compressed bytes rather than what
    // read() decodes.
    return TestSupport::cacheFileValues(folder + '/' + CacheDiskStore::fileName).value(key);
}

// Small entries alike enough to train the file's dictionary on.
QHash<QString, QByteArray> smallEntries()
{
    // There are 1000 entries that differ only in a few numbers (i % 7 in the path, i % 12 as track
    // number), which is enough alike text to train a dictionary on.
    QHash<QString, QByteArray> entries;
    for (int i = 0; i < 1000; ++i) {
        entries.insert(QString::number(i), "{\"id\":\"TrackData/" + QByteArray::number(i)
                                               + "\",\"filePath\":\"/home/me/Music/Artist " + QByteArray::number(i % 7)
                                               + "/track.flac\",\"trackNumber\":" + QByteArray::number(i % 12) + "}");
    }
    return entries;
}

TEST(CacheDiskStoreTest, EntriesAreWrittenBehindTheCallerAndCompressed)
{
    QTemporaryDir dir;
    const QByteArray entry = sampleEntry();
    std::atomic<bool> encodedElsewhere = false;
    const auto caller = std::this_thread::get_id();
    {
        auto store = CacheDiskStore::shared(dir.path());
        ASSERT_TRUE(store);
        // The value is passed as a function, so the test can see on which thread the store calls
        // it.
        store->write(QStringLiteral("K"), [&] {
            encodedElsewhere = std::this_thread::get_id() != caller;
            return entry;
        }, 0);
        // flush hands the buffer on and waitForWrites blocks until it is committed; both are
        // needed before the file is read raw.
        store->flush();
        store->waitForWrites();
        EXPECT_TRUE(encodedElsewhere);
        const QByteArray raw = rawValue(dir.path(), QStringLiteral("K"));
        EXPECT_TRUE(raw.startsWith("\x28\xB5\x2F\xFD")) << "a zstd frame";
        EXPECT_LT(raw.size(), entry.size() / 4);
        EXPECT_EQ(store->read(QStringLiteral("K")), entry);
    }
    // The store is opened again after the first was released, to show the entry persisted.
    // readMany leaves absent keys out of its result instead of mapping them to a value.
    auto later = CacheDiskStore::shared(dir.path());
    EXPECT_EQ(later->read(QStringLiteral("K")), entry);
    EXPECT_EQ(later->readMany({QStringLiteral("K"), QStringLiteral("absent")}),
              (QHash<QString, QByteArray>{{QStringLiteral("K"), entry}}));
}

// Entries of older files (plain text, frames without a checksum) and damaged ones are misses,
// and a key written again reads back.
TEST(CacheDiskStoreTest, EntriesWithoutAChecksumAndDamagedEntriesAreMisses)
{
    QTemporaryDir dir;
    // This first open makes the file, so setCacheFileValues has a file to plant values in.
    CacheDiskStore::shared(dir.path()); // creates the file
    const QString file = dir.path() + '/' + CacheDiskStore::fileName;
    const QByteArray text = "{\"id\": 1}";
    // Plain ZSTD_compress writes a frame without a content checksum, unlike the frames the store
    // writes itself.
    QByteArray unchecked(qsizetype(ZSTD_compressBound(size_t(text.size()))), Qt::Uninitialized);
    unchecked.resize(qsizetype(
        ZSTD_compress(unchecked.data(), size_t(unchecked.size()), text.constData(), size_t(text.size()), 3)));
    const QHash<QString, QByteArray> stored = {
        {QStringLiteral("plain"), text},
        {QStringLiteral("unchecked frame"), unchecked},
        {QStringLiteral("damaged header"), QByteArray::fromHex("28B52FFD0000FFFF")},
        {QStringLiteral("empty"), QByteArray()},
    };
    ASSERT_TRUE(TestSupport::setCacheFileValues(file, stored));
    auto store = CacheDiskStore::shared(dir.path());
    const QStringList keys = stored.keys();
    for (const QString& key : keys)
        EXPECT_EQ(store->read(key), std::nullopt) << key.toStdString();
    EXPECT_EQ(store->read(QStringLiteral("absent")), std::nullopt);
    EXPECT_TRUE(store->readMany(keys + QStringList{QStringLiteral("absent")}).isEmpty());

    for (const QString& key : keys)
        store->write(key, text, 0);
    store->flush();
    store->waitForWrites();
    for (const QString& key : keys)
        EXPECT_NE(rawValue(dir.path(), key), stored.value(key)) << key.toStdString();
    auto later = CacheDiskStore::shared(dir.path());
    EXPECT_EQ(later->readMany(keys).size(), keys.size());
    EXPECT_EQ(later->read(QStringLiteral("plain")), text);
}

// A byte of a stored value changed anywhere, in a frame of its own or in one made with the
// dictionary, reads as a miss or (where the byte does not matter) as the entry written; never as
// other bytes.
TEST(CacheDiskStoreTest, ADamagedByteAnywhereInAValueIsAMiss)
{
    QTemporaryDir dir;
    const QString file = dir.path() + '/' + CacheDiskStore::fileName;
    QHash<QString, QByteArray> entries = smallEntries();
    {
        auto store = CacheDiskStore::shared(dir.path());
        // This entry is written and committed alone, before the small batch, so it is compressed
        // without a dictionary; the asserts below confirm one frame of each kind.
        store->write(QStringLiteral("large"), sampleEntry(), 0); // before there is a dictionary
        store->flush();
        store->waitForWrites();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            store->write(it.key(), *it, 0);
        store->flush();
    }
    entries.insert(QStringLiteral("large"), sampleEntry());
    const QHash<QString, QByteArray> written = TestSupport::cacheFileValues(file);
    // Key 7 stands for the small entries compressed with the dictionary, and "large" for a frame
    // of its own.
    const QByteArray small = written.value(QStringLiteral("7")), large = written.value(QStringLiteral("large"));
    ASSERT_NE(ZSTD_getDictID_fromFrame(small.constData(), size_t(small.size())), 0u);
    ASSERT_EQ(ZSTD_getDictID_fromFrame(large.constData(), size_t(large.size())), 0u);

    // Every damaged copy under a key of its own, naming the entry it was made from.
    QHash<QString, QByteArray> damaged;
    QHash<QString, QString> madeFrom;
    for (const QString& key : {QStringLiteral("7"), QStringLiteral("large")}) {
        const QByteArray value = written.value(key);
        for (qsizetype at = 0; at < value.size(); ++at) {
            // Flipping the lowest bit and then all bits at each position gives two damaged copies
            // per byte.
            for (const char mask : {'\x01', '\xFF'}) {
                QByteArray copy = value;
                copy[at] = char(copy[at] ^ mask);
                const QString name = QStringLiteral("%1 at %2 ^%3").arg(key).arg(at).arg(int(uchar(mask)));
                damaged.insert(name, copy);
                madeFrom.insert(name, key);
            }
        }
    }
    ASSERT_TRUE(TestSupport::setCacheFileValues(file, damaged));

    auto store = CacheDiskStore::shared(dir.path());
    // Both read and readMany are used, so each damaged value must be a hit in both or a miss in
    // both.
    const QHash<QString, QByteArray> many = store->readMany(damaged.keys());
    int wrong = 0;
    for (auto it = damaged.cbegin(); it != damaged.cend(); ++it) {
        const QByteArray original = entries.value(madeFrom.value(it.key()));
        const std::optional<QByteArray> one = store->read(it.key());
        EXPECT_EQ(one.has_value(), many.contains(it.key())) << it.key().toStdString();
        // Only the first five wrong reads are reported in detail, so a broken decoder does not
        // flood the output; the total is checked after the loop.
        if (one && *one != original && ++wrong <= 5)
            ADD_FAILURE() << it.key().toStdString() << " reads as " << one->left(100).toStdString();
    }
    EXPECT_EQ(wrong, 0) << "of " << damaged.size() << " damaged values";
    // The damaged values sit under new keys, so every original entry must still read back
    // unchanged.
    EXPECT_EQ(store->readMany(entries.keys()), entries); // the undamaged entries still read
}

TEST(CacheDiskStoreTest, UnwrittenEntriesAreReadAndTheLatestWins)
{
    QTemporaryDir dir;
    auto store = CacheDiskStore::shared(dir.path());
    store->write(QStringLiteral("A"), QByteArray("1"), 0);
    // This reads before flush, so the value can come only from the write buffer.
    EXPECT_EQ(store->read(QStringLiteral("A")), QByteArray("1")); // buffered
    store->flush();
    store->write(QStringLiteral("A"), QByteArray("2"), 0);
    store->write(QStringLiteral("B"), QByteArray("3"), 0);
    store->flush(); // two batches, possibly in one transaction
    // Before waitForWrites the answers may come from batches not yet on disk, and the later write
    // of A must win over the earlier one.
    EXPECT_EQ(store->readMany({QStringLiteral("A"), QStringLiteral("B")}),
              (QHash<QString, QByteArray>{{QStringLiteral("A"), "2"}, {QStringLiteral("B"), "3"}}));
    store->waitForWrites();
    EXPECT_FALSE(rawValue(dir.path(), QStringLiteral("A")).isEmpty());
    EXPECT_EQ(store->read(QStringLiteral("A")), QByteArray("2"));
}

// A value that cannot be compressed is not written; the key's older entry goes, so that the key
// is a miss rather than a stale hit. The other entries of the batch are written.
TEST(CacheDiskStoreTest, AValueThatCannotBeCompressedRemovesTheKey)
{
    QTemporaryDir dir;
    {
        auto store = CacheDiskStore::shared(dir.path());
        store->write(QStringLiteral("A"), QByteArray("old A"), 0);
        store->write(QStringLiteral("B"), QByteArray("old B"), 0);
        store->flush();
        store->waitForWrites();
        // While faults lives, compression fails for the value written for A, as the single counted
        // failure and the outcomes for A and B below show.
        TestSupport::CompressionFaults faults("uncompressible");
        store->write(QStringLiteral("A"), QByteArray("uncompressible A"), 0);
        store->write(QStringLiteral("B"), QByteArray("new B"), 0);
        store->flush();
        store->waitForWrites();
        EXPECT_EQ(faults.failures(), 1);
    }
    auto later = CacheDiskStore::shared(dir.path());
    EXPECT_EQ(later->read(QStringLiteral("A")), std::nullopt);
    const QHash<QString, QByteArray> rows = TestSupport::cacheFileValues(dir.path() + '/' + CacheDiskStore::fileName);
    // The row for A is gone from the file itself, not merely unreadable.
    EXPECT_FALSE(rows.contains(QStringLiteral("A")));
    EXPECT_EQ(later->read(QStringLiteral("B")), QByteArray("new B"));
}

TEST(CacheDiskStoreTest, ManySmallEntriesShareADictionary)
{
    QTemporaryDir dir;
    const QHash<QString, QByteArray> entries = smallEntries();
    {
        auto store = CacheDiskStore::shared(dir.path());
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            store->write(it.key(), *it, 0);
        store->flush();
    }
    const QByteArray raw = rawValue(dir.path(), QStringLiteral("7"));
    // A non-zero dictionary ID in the frame header shows the value was compressed with the shared
    // dictionary.
    EXPECT_NE(ZSTD_getDictID_fromFrame(raw.constData(), size_t(raw.size())), 0u);
    auto later = CacheDiskStore::shared(dir.path());
    EXPECT_EQ(later->readMany(entries.keys()), entries);
    EXPECT_EQ(later->read(QStringLiteral("7")), entries.value(QStringLiteral("7")));
}

TEST(CacheKeyTest, BinaryKeysKeepTheirText)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const QString upper = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const QString full = QStringLiteral("full");
    const QString empty;
    const struct
    {
        QString text;
        bool isUuid;
    } cases[] = {
        {upper, true},
        {upper + "-full", true},
        {upper + "-", true},
        {upper.toLower(), false}, // another text than the upper-case key
        {upper + "x", false},
        {QStringLiteral("../../escape"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Any text can be a key, and text() returns the input unchanged, even a path-like or empty
        // one. isUuid is set only for the exact upper-case UUID, alone or followed by a dash and a
        // suffix.
        const CacheKey key = CacheKey::ofText(c.text);
        EXPECT_EQ(key.isUuid, c.isUuid);
        EXPECT_EQ(key.text(), c.text);
    }
    // ofUuid with no suffix gives the bare UUID and appends a suffix after a dash. An empty suffix
    // still adds the dash, so that key differs from one with no suffix.
    EXPECT_EQ(CacheKey::ofUuid(uuid), CacheKey::ofText(upper));
    EXPECT_EQ(CacheKey::ofUuid(uuid, &full), CacheKey::ofText(upper + "-full"));
    EXPECT_EQ(CacheKey::ofUuid(uuid, &empty), CacheKey::ofText(upper + "-"));
    EXPECT_FALSE(CacheKey::ofUuid(uuid) == CacheKey::ofUuid(uuid, &empty));
    // Lower-case text is a key of its own, not the same key as the upper-case UUID.
    EXPECT_FALSE(CacheKey::ofText(upper.toLower()) == CacheKey::ofText(upper));
}

} // namespace
