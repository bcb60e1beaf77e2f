/*
 * Tests how RecordStore::open treats SQLite files. A missing, empty or half-made file becomes a
 * new store with schema version 10000, WAL journaling and foreign keys on. An existing store
 * reopens with its records and schema intact; its sort keys are recomputed when the recorded
 * collation differs, and missing columns and older order indexes are rebuilt once. Foreign, newer,
 * unwritable or damaged files are refused with a StoreError and left byte for byte unchanged. The
 * helpers read results through StoreContext, while writeSqlite edits files with raw SQL to fake
 * other programs' files or older stores.
 */
#include "Lib/TextKeys.h"
#include "Models/StoreError.h"
#include "support/StoreTestSupport.h"

#include "support/TestChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using StoreTestSupport::fileBytes;
using StoreTestSupport::makeTrack;
using StoreTestSupport::TempStore;

namespace {

// Steps the statement to its end and collects column col of each row as text; a query with no rows
// gives an empty list.
QStringList column(StoreContext& context, const QByteArray& sql, int col = 0)
{
    StoreStatement s = context.prepare(sql);
    QStringList values;
    while (s.step())
        values.append(s.text(col));
    return values;
}

// Column 3 of an EXPLAIN QUERY PLAN row is its detail text, for example "SEARCH ... USING INDEX
// ..."; the rows are joined so a single contains() can check the whole plan.
QString queryPlan(StoreContext& context, const char* sql)
{
    return column(context, QByteArray("EXPLAIN QUERY PLAN ") + sql, 3).join(QStringLiteral(" | "));
}

// Writes a file with raw SQL, outside the store's own code.
void writeSqlite(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // ASSERT_ in a void helper only returns from the helper, so the calling test carries on after
    // a failed open.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // sqlite3_free on a null pointer does nothing, so no check is needed when exec left no
    // message.
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(RecordStoreTest, NewFileGetsSchemaOneAndConnectionSettings)
{
    TempStore temp;
    ASSERT_TRUE(QFile::exists(temp.path()));
    EXPECT_EQ(temp.store()->filePath(), temp.path());
    // The file did not exist before TempStore opened it, so this open counts as creating the
    // store.
    EXPECT_TRUE(temp.store()->created());
    StoreContext context(temp.store());

    const struct {
        const char* pragma;
        QString value;
    } settings[] = {
        {"PRAGMA user_version", QStringLiteral("10000")},
        {"PRAGMA journal_mode", QStringLiteral("wal")},
        {"PRAGMA synchronous", QStringLiteral("1")}, // NORMAL
        {"PRAGMA foreign_keys", QStringLiteral("1")},
    };
    for (const auto& s : settings)
        EXPECT_EQ(column(context, s.pragma), QStringList{s.value}) << s.pragma;
    // Only a positive busy_timeout is required; the exact wait is not pinned by this test.
    EXPECT_GT(column(context, "PRAGMA busy_timeout").value(0).toInt(), 0);

    // ORDER BY name makes the comparison independent of the order in which the tables were
    // created.
    EXPECT_EQ(column(context, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              (QStringList{QStringLiteral("AlbumData"), QStringLiteral("ArtistData"), QStringLiteral("GenreData"),
                           QStringLiteral("StoreMeta"), QStringLiteral("TrackData")}));
    EXPECT_EQ(column(context, "SELECT name FROM pragma_table_info('TrackData')"),
              QString::fromLatin1("id uuid filePath title titleFold titleSort artist composer album albumArtist "
                                  "trackNumber trackTotal discNumber discTotal duration bpm sampleRate releaseDate "
                                  "comment genre artistSort albumSort")
                  .split(QLatin1Char(' ')));
    EXPECT_EQ(column(context, "SELECT name FROM pragma_table_info('AlbumData')"),
              QString::fromLatin1("id uuid title titleFold titleSort albumArtist compilation").split(QLatin1Char(' ')));
    for (const char* table : {"ArtistData", "GenreData"})
        EXPECT_EQ(column(context, QByteArray("SELECT name FROM pragma_table_info('") + table + "')"),
                  QString::fromLatin1("id uuid name nameFold nameSort").split(QLatin1Char(' ')))
            << table;

    // Six single-column track indexes, one on album titles, the unique columns, and one index per
    // browser list's order.
    const QByteArray indexed = "SELECT il.name || ':' || group_concat(ii.name) FROM pragma_index_list(?1) AS il, "
                               "pragma_index_info(il.name) AS ii GROUP BY il.name ORDER BY il.name";
    // Each row reads "index:columns" with the columns joined by group_concat. sqlite_autoindex
    // entries come from UNIQUE constraints, which makes track paths and artist and genre names
    // unique.
    const auto indexes = [&](const QString& table) {
        StoreStatement s = context.prepare(indexed);
        s.bind(1, table);
        QStringList found;
        while (s.step())
            found.append(s.text(0));
        return found;
    };
    // Each order index starts with the sort columns, then id, then the columns a list reads, so an
    // ordered list can be answered from the index alone, as the covering-index test at the end
    // expects.
    EXPECT_EQ(indexes(QStringLiteral("TrackData")),
              (QStringList{QStringLiteral("TrackData_album:album"), QStringLiteral("TrackData_albumArtist:albumArtist"),
                           QStringLiteral("TrackData_albumOrder:albumSort,discNumber,trackNumber,titleSort,id,"
                                          "uuid,titleFold,artist,album,albumArtist,genre"),
                           QStringLiteral("TrackData_artist:artist"), QStringLiteral("TrackData_composer:composer"),
                           QStringLiteral("TrackData_defaultOrder:artistSort,albumSort,discNumber,trackNumber,"
                                          "titleSort,id,uuid,titleFold,artist,album,albumArtist,genre"),
                           QStringLiteral("TrackData_genre:genre"), QStringLiteral("TrackData_title:title"),
                           QStringLiteral("TrackData_titleOrder:titleSort,artistSort,albumSort,trackNumber,id,"
                                          "uuid,titleFold,artist,album,albumArtist,genre"),
                           QStringLiteral("sqlite_autoindex_TrackData_1:filePath")}));
    EXPECT_EQ(indexes(QStringLiteral("AlbumData")),
              (QStringList{QStringLiteral("AlbumData_order:titleSort,id,uuid,title,compilation,titleFold"),
                           QStringLiteral("AlbumData_title:title")}));
    EXPECT_EQ(indexes(QStringLiteral("ArtistData")),
              (QStringList{QStringLiteral("ArtistData_order:nameSort,id,uuid,name,nameFold"),
                           QStringLiteral("sqlite_autoindex_ArtistData_1:name")}));
    EXPECT_EQ(indexes(QStringLiteral("GenreData")), QStringList{QStringLiteral("sqlite_autoindex_GenreData_1:name")});

    // Four foreign keys point from track columns to the id of the linked record; artist and
    // albumArtist both refer to ArtistData.
    EXPECT_EQ(column(context, "SELECT \"table\" || '.' || \"from\" || '->' || \"to\" FROM "
                              "pragma_foreign_key_list('TrackData') ORDER BY \"from\""),
              (QStringList{QStringLiteral("AlbumData.album->id"), QStringLiteral("ArtistData.albumArtist->id"),
                           QStringLiteral("ArtistData.artist->id"), QStringLiteral("GenreData.genre->id")}));
    EXPECT_EQ(context.count<TrackData>(), 0);
}

TEST(RecordStoreTest, LookupsAndFiltersUseTheIndexes)
{
    TempStore temp;
    StoreContext context(temp.store());
    // Each query must be answered by an index lookup on the named index. The IN (SELECT value FROM
    // json_each(?)) form binds a whole list of ids as one JSON array parameter.
    const struct {
        const char* sql;
        const char* index;
    } plans[] = {
        {"SELECT id FROM AlbumData WHERE title = ?", "AlbumData_title"},
        {"SELECT id FROM ArtistData WHERE name = ?", "sqlite_autoindex_ArtistData_1"},
        {"SELECT id FROM GenreData WHERE name = ?", "sqlite_autoindex_GenreData_1"},
        {"SELECT id FROM TrackData WHERE filePath = ?", "sqlite_autoindex_TrackData_1"},
        {"SELECT id FROM TrackData WHERE title = ?", "TrackData_title"},
        {"SELECT id FROM TrackData WHERE artist IN (SELECT value FROM json_each(?))", "TrackData_artist"},
        {"SELECT id FROM TrackData WHERE album IN (SELECT value FROM json_each(?))", "TrackData_album"},
        {"SELECT id FROM TrackData WHERE genre IN (SELECT value FROM json_each(?))", "TrackData_genre"},
        {"SELECT id FROM TrackData WHERE albumArtist = ?", "TrackData_albumArtist"},
        {"SELECT id FROM TrackData WHERE composer = ?", "TrackData_composer"},
    };
    for (const auto& p : plans) {
        const QString plan = queryPlan(context, p.sql);
        // A full-table SCAN would fail the SEARCH part even when the index name appears elsewhere
        // in the plan.
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH")) && plan.contains(QLatin1String(p.index)))
            << p.sql << " -> " << plan.toStdString();
    }
}

TEST(RecordStoreTest, ForeignOrNewerFilesFailAndAreLeftUntouched)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.sqlite3"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Plain text with no SQLite header, which SQLite itself rejects as not a database.
        file.write(QByteArray("This is not a database at all, just some text.\n").repeated(200));
    }
    const QString newer = dir.filePath(QStringLiteral("newer.sqlite3"));
    // Holds a table of ours plus a row, with a version above this schema's, so the file must be
    // refused as newer instead of being upgraded or rebuilt.
    writeSqlite(newer, "CREATE TABLE TrackData(id INTEGER PRIMARY KEY, filePath TEXT, extra TEXT);"
                       "INSERT INTO TrackData(filePath) VALUES('/m/1.mp3'); PRAGMA user_version = 20100;");
    const QString foreign = dir.filePath(QStringLiteral("foreign.sqlite3"));
    // No version number and no table of ours, only another program's data.
    writeSqlite(foreign, "CREATE TABLE Notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO Notes(text) VALUES('x');");
    // Another program's files that happen to carry this schema's version number.
    const QString sameVersion = dir.filePath(QStringLiteral("same-version.sqlite3"));
    // A matching version number alone is not enough; the missing TrackData table is what gets
    // reported.
    writeSqlite(sameVersion, "CREATE TABLE Notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO Notes(text) "
                             "VALUES('x'); PRAGMA user_version = 10000;");
    // A store of ours whose version number is gone still holds its records.
    const QString unnumbered = dir.filePath(QStringLiteral("unnumbered.sqlite3"));
    {
        StoreContext context(RecordStore::open(unnumbered));
        context.insert(makeTrack(QStringLiteral("/m/1.mp3")));
        context.save();
    }
    // Zeroing the version leaves the tables, the StoreMeta rows and a track, so open must not take
    // the file for an interrupted first open and rebuild it; the stored data makes it refuse
    // instead.
    writeSqlite(unnumbered, "PRAGMA user_version = 0;");
    // A table with one of our names but other columns, empty.
    const QString namesake = dir.filePath(QStringLiteral("namesake.sqlite3"));
    // An empty table that has one of our names but not our columns also counts as other data.
    writeSqlite(namesake, "CREATE TABLE ArtistData(id INTEGER PRIMARY KEY, name TEXT);");
    const QString lookalike = dir.filePath(QStringLiteral("lookalike.sqlite3"));
    // Carries this schema's version and all five table names, but TrackData lacks filePath, so the
    // check has to look past table names to columns.
    writeSqlite(lookalike, "CREATE TABLE TrackData(id INTEGER PRIMARY KEY, uuid TEXT, title TEXT);"
                           "CREATE TABLE AlbumData(id INTEGER PRIMARY KEY); CREATE TABLE ArtistData(id INTEGER PRIMARY KEY);"
                           "CREATE TABLE GenreData(id INTEGER PRIMARY KEY); CREATE TABLE StoreMeta(key TEXT, value);"
                           "INSERT INTO TrackData(title) VALUES('x'); PRAGMA user_version = 10000;");

    const struct {
        QString path;
        QString message;
    } cases[] = {
        {garbage, QStringLiteral("file is not a database")},
        {newer, QStringLiteral("schema version 2.1.0")},
        {foreign, QStringLiteral("not a library store")},
        {unnumbered, QStringLiteral("not a library store: it holds other data")},
        {namesake, QStringLiteral("not a library store: it holds other data")},
        {sameVersion, QStringLiteral("not a library store: it has no table TrackData")},
        {lookalike, QStringLiteral("not a library store: it has no TrackData.filePath")},
    };
    // Every case must throw a StoreError whose message contains the expected text. The file must
    // keep its bytes and gain no -wal file, which switching the journal to WAL would create.
    for (const auto& c : cases) {
        const QByteArray before = fileBytes(c.path);
        try {
            RecordStore::open(c.path);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.message.contains(c.message)) << error.message.toStdString();
        }
        // The error path must therefore refuse before writing anything, including the journal mode
        // change.
        EXPECT_EQ(fileBytes(c.path), before) << c.path.toStdString();
        EXPECT_FALSE(QFile::exists(c.path + QStringLiteral("-wal"))) << c.path.toStdString();
    }

    // A folder that does not exist is an error too, not a crash.
    EXPECT_THROW(RecordStore::open(dir.filePath(QStringLiteral("missing/library.sqlite3"))), StoreError);
}

// "opened", or "refused: " and the error's text.
QString openOutcome(const QString& path)
{
    // The opened store is dropped at once; only whether open threw matters.
    try {
        RecordStore::open(path);
        return QStringLiteral("opened");
    } catch (const StoreError& error) {
        return QStringLiteral("refused: ") + error.message;
    }
}

TEST(RecordStoreTest, FileTheUserCannotWriteIsRefusedAndLeftUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
    {
        StoreContext context(RecordStore::open(path));
        context.insert(makeTrack(QStringLiteral("/m/1.mp3")));
        context.save();
    }
    // Closing the store left no -wal file, so the later check for its absence sees only what the
    // refused open did.
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    const QByteArray encoded = QFile::encodeName(path);
    // Mode 0444 removes write permission for everyone, the owner included.
    ASSERT_EQ(::chmod(encoded.constData(), 0444), 0);
    const QByteArray before = fileBytes(path);

    QString outcome;
    // Permission bits do not stop root, so when run as root the check runs in a child process that
    // switches to an ordinary user.
    if (::geteuid() != 0) {
        outcome = openOutcome(path);
    } else {
        // Root may write any file: an ordinary user who owns the folder and the file opens it.
        // The child becomes that user only once it runs, so the test executable need not be
        // reachable by it (the build may lie in a folder only root can enter).
        const passwd* user = TestSupport::ordinaryUser();
        ASSERT_TRUE(user);
        // The user owns the folder as well, so creating files beside the database is allowed and
        // the refusal can come only from the file's own read-only mode.
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), user->pw_uid, user->pw_gid), 0);
        ASSERT_EQ(::chown(encoded.constData(), user->pw_uid, user->pw_gid), 0);
        auto child = TestSupport::startChildTest(QStringLiteral("RecordStoreChild.ReportsHowTheStoreOpens"), path);
        // The child gets up to two minutes to run the single child test.
        ASSERT_TRUE(child->waitForFinished(120000));
        const std::optional<QString> reported = TestSupport::childReport(*child);
        // When the child reports nothing, its stderr is shown to explain the failure.
        ASSERT_TRUE(reported) << child->readAllStandardError().toStdString();
        outcome = *reported;
    }
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("refused: "))) << outcome.toStdString();
    // The message must say read-only, which tells this refusal apart from the format refusals
    // above.
    EXPECT_TRUE(outcome.contains(QStringLiteral("read-only"))) << outcome.toStdString();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

// Runs in the child process of the test above.
TEST(RecordStoreChild, ReportsHowTheStoreOpens)
{
    // The argument is present only when startChildTest launched this process; in an ordinary run
    // the test skips.
    const std::optional<QString> path = TestSupport::childArgument();
    if (!path)
        GTEST_SKIP() << "runs only as a child of another test";
    // If switching users failed, the test stops here, so nothing is ever reported from a root
    // process.
    ASSERT_NO_FATAL_FAILURE(TestSupport::becomeOrdinaryUser());
    TestSupport::report(openOutcome(*path));
}

TEST(RecordStoreTest, AnEmptyFileIsMadeANewStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    auto store = RecordStore::open(path);
    // A zero-byte file holds nothing to protect, so it is set up from scratch and created() is
    // true.
    EXPECT_TRUE(store->created());
    StoreContext context(store);
    EXPECT_EQ(column(context, "PRAGMA user_version"), QStringList{QStringLiteral("10000")});
}

TEST(RecordStoreTest, AFileThatAnInterruptedFirstOpenLeftIsMadeANewStore)
{
    // Captures every schema object together with its CREATE text, so a repaired file has to match
    // one made in a single open exactly, indexes included.
    const QByteArray schemaSql =
        "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_schema ORDER BY name";
    QStringList madeAtOnce;
    {
        TempStore fresh;
        StoreContext context(fresh.store());
        madeAtOnce = column(context, schemaSql);
    }
    const struct {
        const char* name;
        const char* stop; // applied to a store made at once; none: a file with its first page only
    } cases[] = {
        {"the file's first page only", nullptr},
        {"some of the tables", "DROP TABLE TrackData; DROP TABLE StoreMeta; PRAGMA user_version = 0;"},
        {"every table, without the version", "DELETE FROM StoreMeta; PRAGMA user_version = 0;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
        // With a stop script, a complete store is made and then cut back; without one, only the
        // journal mode is set, which leaves a non-empty file with no tables, as the size check
        // confirms.
        if (c.stop) {
            RecordStore::open(path);
            writeSqlite(path, c.stop);
        } else {
            writeSqlite(path, "PRAGMA journal_mode = WAL;");
        }
        ASSERT_GT(QFileInfo(path).size(), 0);

        auto store = RecordStore::open(path);
        // None of these files holds records or a complete version with StoreMeta, so each is
        // finished as a new store instead of being refused like the unnumbered file above.
        EXPECT_TRUE(store->created());
        StoreContext context(store);
        EXPECT_EQ(column(context, schemaSql), madeAtOnce);
        EXPECT_EQ(column(context, "PRAGMA user_version"), QStringList{QStringLiteral("10000")});
        // The collation row records which TextKeys collation produced the stored sort keys; the
        // recompute test below depends on it.
        EXPECT_EQ(column(context, "SELECT value FROM StoreMeta WHERE key = 'collation'"),
                  QStringList{TextKeys::collationIdentity()});
        // Once complete it is an existing store, with or without records.
        EXPECT_FALSE(RecordStore::open(path)->created());
    }
}

TEST(RecordStoreTest, ExistingStoreIsReopenedUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
    PersistentId trackId;
    QUuid trackUuid;
    QStringList schemaBefore;
    {
        auto store = RecordStore::open(path);
        StoreContext context(store);
        auto track = makeTrack(QStringLiteral("/m/1.mp3"), QStringLiteral("One"),
                               std::make_shared<ArtistData>(QStringLiteral("Artist")));
        context.insert(track);
        context.save();
        trackId = track->persistentId();
        trackUuid = track->uuid;
        // Schema text taken in the creating session, so the reopen must not alter any CREATE
        // statement.
        schemaBefore = column(context, "SELECT sql FROM sqlite_schema ORDER BY name");
    }
    auto reopened = RecordStore::open(path);
    EXPECT_FALSE(reopened->created());
    StoreContext context(reopened);
    EXPECT_EQ(column(context, "SELECT sql FROM sqlite_schema ORDER BY name"), schemaBefore);
    EXPECT_EQ(column(context, "PRAGMA user_version"), QStringList{QStringLiteral("10000")});
    // The track is loaded by its persistent id, and artist(context) resolves the link through the
    // same context.
    const auto track = context.record<TrackData>(trackId);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->uuid, trackUuid);
    EXPECT_EQ(track->title, QStringLiteral("One"));
    ASSERT_TRUE(track->artist(context));
    EXPECT_EQ(track->artist(context)->name, QStringLiteral("Artist"));
    EXPECT_EQ(context.count<TrackData>(), 1);
}

TEST(RecordStoreTest, SortKeysAreRecomputedWhenTheCollationChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
    {
        StoreContext context(RecordStore::open(path));
        context.insert(makeTrack(QStringLiteral("/m/1.mp3"), QStringLiteral("Track 10"),
                                 std::make_shared<ArtistData>(QStringLiteral("Ärzte")),
                                 std::make_shared<AlbumData>(QStringLiteral("Album")),
                                 std::make_shared<GenreData>(QStringLiteral("Punk"))));
        context.save();
    }
    // As if written under another locale.
    writeSqlite(path, "UPDATE StoreMeta SET value = 'xx_XX' WHERE key = 'collation';"
                      "UPDATE TrackData SET titleSort = x'00'; UPDATE AlbumData SET titleSort = x'00';"
                      "UPDATE ArtistData SET nameSort = x'00'; UPDATE GenreData SET nameSort = x'00';"
                      "UPDATE TrackData SET artistSort = x'00', albumSort = x'00';");

    StoreContext context(RecordStore::open(path));
    const struct {
        const char* sql;
        QString text;
    } keys[] = {
        {"SELECT titleSort FROM TrackData", QStringLiteral("Track 10")},
        {"SELECT titleSort FROM AlbumData", QStringLiteral("Album")},
        {"SELECT nameSort FROM ArtistData", QStringLiteral("Ärzte")},
        {"SELECT nameSort FROM GenreData", QStringLiteral("Punk")},
        {"SELECT artistSort FROM TrackData", QStringLiteral("Ärzte")},
        {"SELECT albumSort FROM TrackData", QStringLiteral("Album")},
    };
    for (const auto& k : keys) {
        StoreStatement s = context.prepare(k.sql);
        ASSERT_TRUE(s.step());
        // Each sort column must again equal TextKeys::sortKey of its text under the current
        // collation.
        EXPECT_EQ(s.blob(0), TextKeys::sortKey(k.text)) << k.sql;
    }
    // After recomputing, the stored collation identity is the current one.
    EXPECT_EQ(column(context, "SELECT value FROM StoreMeta WHERE key = 'collation'"),
              QStringList{TextKeys::collationIdentity()});
}

TEST(RecordStoreTest, TracksCarryTheSortKeysOfTheirLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
    auto artist = std::make_shared<ArtistData>(QStringLiteral("Ärzte"));
    auto album = std::make_shared<AlbumData>(QStringLiteral("Album"));
    {
        StoreContext context(RecordStore::open(path));
        context.insert(makeTrack(QStringLiteral("/m/1.mp3"), QStringLiteral("One"), artist, album));
        context.save();
        // A later track links to records stored before it.
        context.insert(makeTrack(QStringLiteral("/m/2.mp3"), QStringLiteral("Two"), artist, album));
        // A track with neither artist nor album gets null artistSort and albumSort.
        context.insert(makeTrack(QStringLiteral("/m/3.mp3"), QStringLiteral("Three")));
        context.save();
    }
    // Each call reopens the store, so any repair that open performs happens before the rows are
    // read.
    const auto linkSorts = [&] {
        StoreContext context(RecordStore::open(path));
        StoreStatement s = context.prepare("SELECT filePath, artistSort, albumSort FROM TrackData ORDER BY id");
        // "-" for none, 1 for the key of the linked name or title.
        const auto mark = [&](int col, const QString& text) {
            return s.isNull(col) ? QStringLiteral("-") : QString::number(s.blob(col) == TextKeys::sortKey(text));
        };
        QStringList rows;
        while (s.step())
            rows.append(s.text(0) + ' ' + mark(1, QStringLiteral("Ärzte")) + ' ' + mark(2, QStringLiteral("Album")));
        return rows;
    };
    const QStringList expected = {QStringLiteral("/m/1.mp3 1 1"), QStringLiteral("/m/2.mp3 1 1"),
                                  QStringLiteral("/m/3.mp3 - -")};
    EXPECT_EQ(linkSorts(), expected);

    // A store made before the columns existed gets them, filled, with the index of the default order.
    writeSqlite(path, "DROP INDEX TrackData_defaultOrder; DROP INDEX TrackData_titleOrder;"
                      "DROP INDEX TrackData_albumOrder;"
                      "ALTER TABLE TrackData DROP COLUMN artistSort; ALTER TABLE TrackData DROP COLUMN albumSort;");
    // Reopening restores the dropped columns and fills them from each track's links, so the same
    // rows come back.
    EXPECT_EQ(linkSorts(), expected);
    StoreContext context(RecordStore::open(path));
    // The default track order must again be served by TrackData_defaultOrder instead of a separate
    // sort.
    EXPECT_TRUE(queryPlan(context, "SELECT id FROM TrackData ORDER BY artistSort, albumSort, discNumber, "
                                   "trackNumber, titleSort, id")
                    .contains(QStringLiteral("TrackData_defaultOrder")));
}

TEST(RecordStoreTest, OrderIndexesAreRemadeOnceInOlderStores)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite3"));
    // Read outside the store's code; opening the store may change it.
    const auto schemaVersion = [&] {
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        qint64 value = -1;
        // SQLite raises schema_version at every schema change, so comparing it shows whether
        // opening altered the schema; -1 means the read failed.
        if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
            && sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    };
    const auto versionAfterOpening = [&] {
        RecordStore::open(path);
        return schemaVersion();
    };
    {
        StoreContext context(RecordStore::open(path));
        context.insert(makeTrack(QStringLiteral("/m/1.mp3"), QStringLiteral("One"),
                                 std::make_shared<ArtistData>(QStringLiteral("Artist")),
                                 std::make_shared<AlbumData>(QStringLiteral("Album"))));
        context.save();
    }
    // A store made by this version is not changed by opening it again.
    const qint64 made = schemaVersion();
    // Reopening a current store must not drop and remake its indexes each time.
    EXPECT_EQ(versionAfterOpening(), made);

    // The indexes of an earlier version: the default track order's row id after the uuid, no
    // other order. They are remade at the next opening, and only then.
    writeSqlite(path, "DROP INDEX TrackData_defaultOrder; DROP INDEX TrackData_titleOrder;"
                      "DROP INDEX TrackData_albumOrder; DROP INDEX AlbumData_order; DROP INDEX ArtistData_order;"
                      "CREATE INDEX TrackData_defaultOrder ON TrackData(artistSort, albumSort, discNumber, "
                      "trackNumber, titleSort, uuid, titleFold, artist, album, albumArtist, genre);");
    const qint64 older = schemaVersion();
    // The first open rebuilds the older indexes and so moves schema_version; the second must leave
    // it alone.
    const qint64 upgraded = versionAfterOpening();
    EXPECT_NE(upgraded, older);
    EXPECT_EQ(versionAfterOpening(), upgraded);

    StoreContext context(RecordStore::open(path));
    const char* orders[] = {
        "SELECT id, uuid FROM TrackData ORDER BY artistSort, albumSort, discNumber, trackNumber, titleSort, id",
        "SELECT id, uuid FROM TrackData ORDER BY titleSort, artistSort, albumSort, trackNumber, id",
        "SELECT id, uuid FROM TrackData ORDER BY albumSort, discNumber, trackNumber, titleSort, id",
        "SELECT id, uuid, title FROM AlbumData ORDER BY titleSort, id",
        "SELECT id, uuid, name FROM ArtistData ORDER BY nameSort, id",
    };
    for (const char* sql : orders) {
        const QString plan = queryPlan(context, sql);
        // A covering index with no TEMP B-TREE means rows come from the index already in order,
        // with no sort step and no table lookup.
        EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX")) && !plan.contains(QStringLiteral("TEMP B-TREE")))
            << sql << " -> " << plan.toStdString();
    }
    // Remaking the indexes leaves the stored track in place.
    EXPECT_EQ(column(context, "SELECT filePath FROM TrackData"), QStringList{QStringLiteral("/m/1.mp3")});
}

} // namespace
