/*
 * Builds the fixture store through StoreContext. Genres, artists and albums are saved in one batch
 * first; then each track is inserted and saved on its own, and its persistent id and upper-case
 * UUID are recorded under its short name. The ids of all other records are recorded under their
 * names. The free functions each open their own SQLite connection on the file with a five-second
 * busy timeout and close it before returning. addTrack finds the records it links by name through
 * fetches in a fresh context.
 */
#include "support/LibraryStoreFixture.h"

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/TrackData.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace TestSupport {

namespace {
QString upperUuid(const QUuid& uuid)
{
    // WithoutBraces gives lower-case hex, which is upper-cased here for uuid().
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

bool execSql(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    // The file is opened without SQLITE_OPEN_CREATE, so a missing file fails instead of being
    // made. SQLite can hand back a handle even when the open fails, so it is closed either way.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Waits up to five seconds on a lock held by another connection, such as the store's own,
    // before failing with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // Runs every statement in sql in order and stops at the first error. Statements that ran
    // before it stay applied unless sql wraps them in a transaction.
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QHash<QString, QByteArray> cacheFileValues(const QString& file)
{
    QHash<QString, QByteArray> values;
    sqlite3* db = nullptr;
    // If the open or the prepare fails, an empty hash comes back, the same as for an empty table.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM Entry", -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                // A later row with the same key replaces the earlier one. A zero-length or NULL
                // value becomes an empty QByteArray.
                values.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                                sqlite3_column_bytes(s, 0)),
                              QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 1)),
                                         sqlite3_column_bytes(s, 1)));
            }
        }
        // Finalizing a null statement does nothing, so this also runs when the prepare failed.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return values;
}

bool setCacheFileValues(const QString& file, const QHash<QString, QByteArray>& values)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    // The numbered parameters put the value first and the key second, matching the binds below.
    const char* sql = "INSERT OR REPLACE INTO Entry(key, value, expiry) VALUES (?2, ?1, 0)";
    // BEGIN IMMEDIATE takes the write lock up front, so any wait happens here and every row is
    // committed together.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK;
    for (auto it = values.cbegin(); ok && it != values.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        // SQLITE_STATIC is enough because the value and the local key stay alive until the step
        // and reset of this pass are done.
        sqlite3_bind_blob(s, 1, it->constData(), int(it->size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, key.constData(), int(key.size()), SQLITE_STATIC);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    // Any failed step rolls everything back. The result is true only if all steps and the commit
    // succeeded, so an empty hash returns true.
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

LibraryStoreFixture::LibraryStoreFixture(const QString& folder)
{
    m_store = RecordStore::open(folder + QStringLiteral("/library.sqlite3"));
    StoreContext context(m_store);

    // Records are held by name so the track rows below can link them through their C-string names.
    QHash<QString, std::shared_ptr<GenreData>> genres;
    for (const QString& name : {QStringLiteral("Rock"), QStringLiteral("jazz"), QStringLiteral("Électro"),
                                QStringLiteral("Unused")}) {
        genres[name] = std::make_shared<GenreData>(name);
        context.insert(genres[name]);
    }
    QHash<QString, std::shared_ptr<ArtistData>> artists;
    for (const QString& name : {QStringLiteral("Björk"), QStringLiteral("adele"), QStringLiteral("Zed"),
                                QStringLiteral("Orchestra"), QStringLiteral("Alan")}) {
        artists[name] = std::make_shared<ArtistData>(name);
        context.insert(artists[name]);
    }
    QHash<QString, std::shared_ptr<AlbumData>> albums;
    for (const QString& title : {QStringLiteral("Café Songs"), QStringLiteral("zebra"),
                                 QStringLiteral("Another"), QStringLiteral("Compiled")}) {
        albums[title] = std::make_shared<AlbumData>(title);
        context.insert(albums[title]);
    }
    // All genres, artists and albums are saved in one batch before any track is made.
    context.save();

    struct Row
    {
        const char* name;
        std::optional<QString> title;
        const char* artist;
        const char* album;
        const char* genre;
        std::optional<qint64> disc;
        std::optional<qint64> track;
        std::optional<double> duration;
        const char* albumArtist;
    };
    // nullptr leaves a link empty and std::nullopt leaves a value unset. t6 has no title and no
    // duration, and t7 repeats t1's title.
    const QList<Row> rows = {
        {"t1", QStringLiteral("Alpha"), "Björk", "Café Songs", "Rock", 1, 2, 200.0, nullptr},
        {"t2", QStringLiteral("beta"), "adele", "zebra", "jazz", 1, 1, 100.0, nullptr},
        {"t3", QStringLiteral("Gamma"), "Zed", "Café Songs", "Rock", 1, 1, 300.0, nullptr},
        {"t4", QStringLiteral("delta"), nullptr, nullptr, nullptr, std::nullopt, 5, 50.0, "Orchestra"},
        {"t5", QStringLiteral("Épsilon"), "Alan", "Compiled", "Électro", std::nullopt, 3, 250.0, "Orchestra"},
        {"t6", std::nullopt, "Björk", "Another", "jazz", 2, 1, std::nullopt, nullptr},
        {"t7", QStringLiteral("Alpha"), "Zed", "zebra", "Électro", std::nullopt, 2, 120.0, "Zed"},
    };
    QList<std::shared_ptr<TrackData>> tracks;
    for (const Row& r : rows) {
        auto link = [](auto& map, const char* key) {
            // Both a null key and a name not in the map give an empty pointer.
            return key ? map.value(QString::fromUtf8(key)) : nullptr;
        };
        // Arguments are positional; in this constructor the track number comes before the disc
        // number.
        auto track = std::make_shared<TrackData>(
            QStringLiteral("/music/%1.flac").arg(QLatin1String(r.name)), r.title, link(artists, r.artist),
            std::nullopt, link(albums, r.album), link(artists, r.albumArtist), r.track, std::nullopt, r.disc,
            std::nullopt, r.duration, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            link(genres, r.genre));
        context.insert(track);
        // Each track is saved on its own, before its id and UUID are read.
        context.save();
        m_ids.insert(QLatin1String(r.name), track->persistentId());
        m_uuids.insert(QLatin1String(r.name), upperUuid(track->uuid));
    }
    // Track names t1…t7 differ from every record name, so one hash holds all of them, including
    // the genre Unused.
    for (auto it = genres.cbegin(); it != genres.cend(); ++it) {
        m_ids.insert(it.key(), it.value()->persistentId());
        m_uuids.insert(it.key(), upperUuid(it.value()->uuid));
    }
    for (auto it = artists.cbegin(); it != artists.cend(); ++it) {
        m_ids.insert(it.key(), it.value()->persistentId());
        m_uuids.insert(it.key(), upperUuid(it.value()->uuid));
    }
    for (auto it = albums.cbegin(); it != albums.cend(); ++it) {
        m_ids.insert(it.key(), it.value()->persistentId());
        m_uuids.insert(it.key(), upperUuid(it.value()->uuid));
    }
}

QString LibraryStoreFixture::filePath() const
{
    return m_store->filePath();
}

PersistentId LibraryStoreFixture::addTrack(const QString& name, const QString& title, const QString& artist,
                                           const QString& album, const QString& genre)
{
    StoreContext context(m_store);
    // R cannot be deduced from the arguments, so the calls below name it with template operator().
    // An unknown name yields nullptr and leaves that link empty; with duplicates, the first
    // fetched record wins.
    auto find = [&context]<class R>(const char* where, const QString& value) {
        StoreFetch fetch;
        fetch.where = QString::fromUtf8(where);
        fetch.bindings = {value};
        QList<std::shared_ptr<R>> found = context.fetch<R>(fetch);
        return found.isEmpty() ? nullptr : found.first();
    };
    // The album artist, numbers and duration stay unset. The path "/music/<name>.flac" makes
    // shortName return name.
    auto track = std::make_shared<TrackData>(
        QStringLiteral("/music/%1.flac").arg(name), title,
        find.template operator()<ArtistData>("ArtistData.name = ?", artist), std::nullopt,
        find.template operator()<AlbumData>("AlbumData.title = ?", album), nullptr, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        find.template operator()<GenreData>("GenreData.name = ?", genre));
    context.insert(track);
    context.save();
    // An existing name is overwritten, so addTrack("t1", …) makes id("t1") refer to the new track.
    m_ids.insert(name, track->persistentId());
    m_uuids.insert(name, upperUuid(track->uuid));
    return track->persistentId();
}

bool LibraryStoreFixture::exec(const QString& sql) const
{
    return execSql(filePath(), sql);
}

QString LibraryStoreFixture::shortName(const QString& filePath)
{
    // completeBaseName drops only the last suffix: "/music/t1.flac" gives "t1", and "a.b.flac"
    // gives "a.b".
    return QFileInfo(filePath).completeBaseName();
}

} // namespace TestSupport
