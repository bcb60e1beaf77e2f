#include "Models/Genre.h"
#include "Services/LibraryCache.h"
#include "support/LibraryStoreFixture.h"
#include "support/StoreFaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace TestSupport;

namespace {

const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
const QString uuidText = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

Genre genre(const QString& name)
{
    return Genre(PersistentId(PersistentId::Entity::Genre, 7), uuid, name);
}

TEST(LibraryCacheTest, KeysAreTheUpperCaseUuidWithOptionalSuffix)
{
    const struct
    {
        std::optional<QString> suffix;
        QString key;
    } cases[] = {
        {std::nullopt, uuidText},
        {QStringLiteral("full"), uuidText + "-full"},
        {QString(""), uuidText + "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LibraryCache<Genre>::key(LibraryCache<Genre>::uuidText(uuid), c.suffix), c.key);
    }
}

TEST(LibraryCacheTest, BuildsOnceThenHitsMemoryAndDisk)
{
    ScopedUserDirs dirs;
    int builds = 0;
    auto build = [&] {
        ++builds;
        return genre("Rock");
    };
    {
        LibraryCache<Genre> cache;
        EXPECT_TRUE(cache.hasDiskLayer());
        EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt), std::nullopt); // miss without builder
        EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt, build), genre("Rock"));
        EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt, build), genre("Rock"));
        EXPECT_EQ(builds, 1);
        // Each suffix is its own entry; the empty suffix differs from none.
        EXPECT_EQ(cache.getOrInitObject(uuid, QString(""), [] { return genre("Empty"); }), genre("Empty"));
        EXPECT_EQ(cache.getOrInitObject(uuid, QStringLiteral("full"), [] { return genre("Full"); }),
                  genre("Full"));
        cache.flush();
    }
    LibraryCache<Genre> later; // memory empty: entries come from disk
    EXPECT_EQ(later.getOrInitObject(uuid, std::nullopt, build), genre("Rock"));
    EXPECT_EQ(later.getOrInitObject(uuid, QString("")), genre("Empty"));
    EXPECT_EQ(later.getOrInitObject(uuid, QStringLiteral("full")), genre("Full"));
    EXPECT_EQ(builds, 1);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes the cache file that a LibraryCache of the user's folder uses, holding the genre "Old".
void makeCacheFile()
{
    LibraryCache<Genre> cache;
    cache.getOrInitObject(uuid, std::nullopt, [] { return genre("Old"); });
    cache.flush();
}

// Reads the genre through a new cache on the user's folder, built as "New" when the cache misses,
// and flushes it; answers how many times it was built.
int buildsOfNewThroughANewCache()
{
    int builds = 0;
    LibraryCache<Genre> cache;
    EXPECT_TRUE(cache.hasDiskLayer());
    EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt, [&] {
        ++builds;
        return genre("New");
    }),
              genre("New"));
    cache.flush();
    return builds;
}

TEST(LibraryCacheTest, UndecodableEntryIsRebuiltAndOverwritten)
{
    ScopedUserDirs dirs;
    const QString file = LibraryCache<Genre>::folderPath() + "/" + CacheDiskStore::fileName;
    const char* broken[] = {
        "not json",
        "{\"id\":\"GenreData/7\"}",                                               // required keys missing
        "{\"id\":\"GenreData/7\",\"uuid\":\"zz\",\"name\":\"x\",\"tracks\":[]}", // invalid uuid
    };
    for (const char* bytes : broken) {
        SCOPED_TRACE(bytes);
        makeCacheFile();
        ASSERT_TRUE(execSql(file, QString("INSERT OR REPLACE INTO Entry(key, value, expiry) VALUES ('%1', '%2', 0)")
                                      .arg(uuidText, QString::fromUtf8(bytes))));
        EXPECT_EQ(buildsOfNewThroughANewCache(), 1);
        LibraryCache<Genre> again;
        EXPECT_EQ(again.getOrInitObject(uuid, std::nullopt), genre("New"));
    }
}

// A cache file that SQLite cannot open as a database is set aside beside itself and a new one is
// made: the start that finds it keeps its entries on disk, and the start after reads them.
TEST(LibraryCacheTest, CacheFileThatIsNoDatabaseIsSetAsideAndMadeAnew)
{
    const struct
    {
        const char* name;
        std::function<QByteArray(QByteArray)> damage; // of a cache file holding "Old"
    } cases[] = {
        {"random bytes",
         [](QByteArray) {
             QByteArray bytes(64 * 1024, Qt::Uninitialized);
             QRandomGenerator random(7);
             random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
             return bytes;
         }},
        {"damaged header",
         [](QByteArray file) {
             file[0] = char(file[0] ^ 0xFF);
             return file;
         }},
        {"invalid page size",
         [](QByteArray file) {
             file[16] = 0;
             file[17] = 3;
             return file;
         }},
        {"cut short", [](QByteArray file) { return file.left(40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUserDirs dirs;
        const QString file = LibraryCache<Genre>::folderPath() + "/" + CacheDiskStore::fileName;
        makeCacheFile();
        const QByteArray damaged = c.damage(fileBytes(file));
        ASSERT_TRUE(writeFile(file, damaged));

        EXPECT_EQ(buildsOfNewThroughANewCache(), 1);
        LibraryCache<Genre> later;
        EXPECT_EQ(later.getOrInitObject(uuid, std::nullopt), genre("New"));
        EXPECT_EQ(fileBytes(file + CacheDiskStore::damagedSuffix), damaged);
    }
}

// A good cache file that another connection keeps locked is left as it is: that start keeps its
// entries in memory, and a later one reads the file again.
TEST(LibraryCacheTest, LockedCacheFileIsKeptForALaterStart)
{
    ScopedUserDirs dirs;
    StoreFaults faults; // before any connection
    const QString file = LibraryCache<Genre>::folderPath() + "/" + CacheDiskStore::fileName;
    makeCacheFile();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    faults.hurryBusyWaits();
    {
        LibraryCache<Genre> cache;
        EXPECT_FALSE(cache.hasDiskLayer());
        EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt, [] { return genre("New"); }), genre("New"));
    }
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    faults.clear();
    EXPECT_FALSE(QFile::exists(file + CacheDiskStore::damagedSuffix));
    LibraryCache<Genre> later;
    EXPECT_EQ(later.getOrInitObject(uuid, std::nullopt), genre("Old"));
}

TEST(LibraryCacheTest, KeysNeverBecomePaths)
{
    ScopedUserDirs dirs;
    {
        LibraryCache<Genre> cache;
        for (const QString& odd : {QStringLiteral("../../escape"), QStringLiteral("/etc/passwd"),
                                   QStringLiteral("a/b\\c"), QStringLiteral("")}) {
            EXPECT_EQ(cache.getOrInitObject(odd, std::nullopt, [] { return genre("Odd"); }), genre("Odd"));
        }
        cache.flush();
    }
    // Only the cache file (and its journal files) exist, all inside the folder.
    QStringList files;
    QDirIterator it(dirs.root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dirs.root()).relativeFilePath(it.next()));
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith("cache/Bramlow/LibraryCache/entries.sqlite3")) << f.toStdString();
}

TEST(LibraryCacheTest, FolderThatCannotBeCreatedKeepsEntriesInMemory)
{
    ScopedUserDirs dirs;
    QFile blocker(dirs.cacheHome() + "/Bramlow");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LibraryCache<Genre> cache;
    EXPECT_FALSE(cache.hasDiskLayer());
    int builds = 0;
    auto build = [&] {
        ++builds;
        return genre("Rock");
    };
    EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt, build), genre("Rock"));
    cache.flush();
    EXPECT_EQ(cache.getOrInitObject(uuid, std::nullopt, build), genre("Rock"));
    EXPECT_EQ(builds, 1);
}

} // namespace
