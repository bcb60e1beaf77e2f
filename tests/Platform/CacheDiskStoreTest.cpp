#include "Platform/CacheDiskStore.h"
#include "Platform/HybridStorage.h"
#include "support/LibraryStoreFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <zstd.h>

#include <atomic>
#include <thread>

using TestSupport::execSql;

namespace {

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
    sqlite3* db = nullptr;
    QByteArray value;
    const QByteArray file = (folder + '/' + CacheDiskStore::fileName).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM Entry WHERE key = ?1", -1, &s, nullptr);
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            value = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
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
        store->write(QStringLiteral("K"), [&] {
            encodedElsewhere = std::this_thread::get_id() != caller;
            return entry;
        }, 0);
        store->flush();
        store->waitForWrites();
        EXPECT_TRUE(encodedElsewhere);
        const QByteArray raw = rawValue(dir.path(), QStringLiteral("K"));
        EXPECT_TRUE(raw.startsWith("\x28\xB5\x2F\xFD")) << "a zstd frame";
        EXPECT_LT(raw.size(), entry.size() / 4);
        EXPECT_EQ(store->read(QStringLiteral("K")), entry);
    }
    auto later = CacheDiskStore::shared(dir.path());
    EXPECT_EQ(later->read(QStringLiteral("K")), entry);
    EXPECT_EQ(later->readMany({QStringLiteral("K"), QStringLiteral("absent")}),
              (QHash<QString, QByteArray>{{QStringLiteral("K"), entry}}));
}

TEST(CacheDiskStoreTest, PlainAndDamagedEntries)
{
    QTemporaryDir dir;
    CacheDiskStore::shared(dir.path()); // creates the file
    const QString file = dir.path() + '/' + CacheDiskStore::fileName;
    ASSERT_TRUE(execSql(file, "INSERT INTO Entry VALUES ('plain', '{\"id\": 1}', 0);"
                              "INSERT INTO Entry VALUES ('damaged', x'28B52FFD0000FFFF', 0);"));
    auto store = CacheDiskStore::shared(dir.path());
    EXPECT_EQ(store->read(QStringLiteral("plain")), QByteArray("{\"id\": 1}"));
    EXPECT_EQ(store->read(QStringLiteral("damaged")), std::nullopt);
    EXPECT_EQ(store->read(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(store->readMany({QStringLiteral("plain"), QStringLiteral("damaged")}).keys(),
              QStringList{QStringLiteral("plain")});
}

TEST(CacheDiskStoreTest, UnwrittenEntriesAreReadAndTheLatestWins)
{
    QTemporaryDir dir;
    auto store = CacheDiskStore::shared(dir.path());
    store->write(QStringLiteral("A"), QByteArray("1"), 0);
    EXPECT_EQ(store->read(QStringLiteral("A")), QByteArray("1")); // buffered
    store->flush();
    store->write(QStringLiteral("A"), QByteArray("2"), 0);
    store->write(QStringLiteral("B"), QByteArray("3"), 0);
    store->flush(); // two batches, possibly in one transaction
    EXPECT_EQ(store->readMany({QStringLiteral("A"), QStringLiteral("B")}),
              (QHash<QString, QByteArray>{{QStringLiteral("A"), "2"}, {QStringLiteral("B"), "3"}}));
    store->waitForWrites();
    EXPECT_FALSE(rawValue(dir.path(), QStringLiteral("A")).isEmpty());
    EXPECT_EQ(store->read(QStringLiteral("A")), QByteArray("2"));
}

TEST(CacheDiskStoreTest, ManySmallEntriesShareADictionary)
{
    QTemporaryDir dir;
    QHash<QString, QByteArray> entries;
    for (int i = 0; i < 1000; ++i) {
        entries.insert(QString::number(i), "{\"id\":\"TrackData/" + QByteArray::number(i)
                                               + "\",\"filePath\":\"/home/me/Music/Artist " + QByteArray::number(i % 7)
                                               + "/track.flac\",\"trackNumber\":" + QByteArray::number(i % 12) + "}");
    }
    {
        auto store = CacheDiskStore::shared(dir.path());
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            store->write(it.key(), *it, 0);
        store->flush();
    }
    const QByteArray raw = rawValue(dir.path(), QStringLiteral("7"));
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
        const CacheKey key = CacheKey::ofText(c.text);
        EXPECT_EQ(key.isUuid, c.isUuid);
        EXPECT_EQ(key.text(), c.text);
    }
    EXPECT_EQ(CacheKey::ofUuid(uuid), CacheKey::ofText(upper));
    EXPECT_EQ(CacheKey::ofUuid(uuid, &full), CacheKey::ofText(upper + "-full"));
    EXPECT_EQ(CacheKey::ofUuid(uuid, &empty), CacheKey::ofText(upper + "-"));
    EXPECT_FALSE(CacheKey::ofUuid(uuid) == CacheKey::ofUuid(uuid, &empty));
    EXPECT_FALSE(CacheKey::ofText(upper.toLower()) == CacheKey::ofText(upper));
}

} // namespace
