/*
 * Answers the browser's queries against the record store and builds Track, Artist, Album and Genre
 * values through four LibraryCache instances that share one disk layer. Each fetch runs on
 * m_executor and goes through the same steps. It queries the matching ids and UUIDs, looks in
 * memory, prefetches disk entries for what memory lacks, and builds whatever is still missing from
 * full rows read in one query. Then it flushes the caches. Private implements
 * RecordJsonReader::Sharing, so values decoded from disk reuse the link values and tracks that
 * memory already holds. A store failure yields an empty result (0 for the count) instead of an
 * error. The folder and organise settings are read and written through Preferences.
 */
#include "Services/Library.h"

#include "Lib/AppLogger.h"
#include "Lib/Preferences.h"
#include "Lib/TextKeys.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/StoreError.h"
#include "Services/LibraryCache.h"
#include "Services/LibraryQueries.h"

#include <QHash>

#include <optional>
#include <vector>

using namespace LibraryQueries;

namespace {

// The key suffix for list entries: an artist or album with its full track list, or a genre from
// the genre list. A link inside a track uses the bare UUID key, so one UUID can have two separate
// entries.
const QString fullSuffix = QStringLiteral("full");

// A linked record as read through a join: artist, album or genre.
struct LinkRow
{
    qint64 id = 0;
    QUuid uuid;
    QString name; // the album's title for albums
    // Set only when the row is read as an album (readLink with album, or the albums query); stays
    // false otherwise.
    bool compilation = false;
};

// A track record with its four links, read in one row.
struct TrackRow
{
    qint64 id = 0;
    QUuid uuid;
    QString filePath;
    std::optional<QString> title;
    std::optional<QString> composer;
    std::optional<qint64> trackNumber;
    std::optional<qint64> trackTotal;
    std::optional<qint64> discNumber;
    std::optional<qint64> discTotal;
    std::optional<double> duration;
    std::optional<qint64> bpm;
    std::optional<double> sampleRate;
    std::optional<QString> releaseDate;
    std::optional<QString> comment;
    std::optional<LinkRow> artist;
    std::optional<LinkRow> albumArtist;
    std::optional<LinkRow> album;
    std::optional<LinkRow> genre;
};

// A link takes three columns starting at col (id, UUID, name), or four for an album, which adds
// the compilation flag. A NULL id column means the track has no such link.
std::optional<LinkRow> readLink(const StoreStatement& s, int col, bool album = false)
{
    if (s.isNull(col))
        return std::nullopt;
    LinkRow link{s.int64(col), s.uuid(col + 1), s.text(col + 2)};
    if (album)
        link.compilation = s.int64(col + 3) != 0;
    return link;
}

// Columns 0..13 are the track's own fields. The links follow at 14 (artist), 17 (album artist), 20
// (album, four columns) and 24 (genre). These offsets must match the select list of the query
// being stepped.
TrackRow readTrackRow(const StoreStatement& s)
{
    TrackRow row;
    row.id = s.int64(0);
    row.uuid = s.uuid(1);
    row.filePath = s.text(2);
    row.title = s.optText(3);
    row.composer = s.optText(4);
    row.trackNumber = s.optInt64(5);
    row.trackTotal = s.optInt64(6);
    row.discNumber = s.optInt64(7);
    row.discTotal = s.optInt64(8);
    row.duration = s.optReal(9);
    row.bpm = s.optInt64(10);
    row.sampleRate = s.optReal(11);
    row.releaseDate = s.optText(12);
    row.comment = s.optText(13);
    row.artist = readLink(s, 14);
    row.albumArtist = readLink(s, 17);
    row.album = readLink(s, 20, true);
    row.genre = readLink(s, 24);
    return row;
}

// A selection as a bindable value: NULL switches the condition off; a non-empty selection
// binds the JSON array of its rows of that record type (possibly "[]", which nothing passes).
std::optional<QString> selectionValue(const QSet<PersistentId>& selection, PersistentId::Entity entity)
{
    // An empty selection binds NULL, which switches the condition off, rather than an empty array.
    if (selection.isEmpty())
        return std::nullopt;
    return StoreFetch::rowsJson(selection, entity);
}

// The search as a bindable value: NULL for the empty text, else the folded text.
std::optional<QString> searchValue(const QString& searchString)
{
    // The text is folded through TextKeys before binding.
    if (searchString.isEmpty())
        return std::nullopt;
    return TextKeys::fold(searchString);
}

} // namespace

// Each descriptor becomes its column with ASC or DESC followed by a comma, and t.id always ends
// the clause. For example, artist name ascending yields "t.artistSort ASC, t.id". The sort columns
// for names and titles are the sort-key columns, not the display texts.
QByteArray LibraryQueries::orderBy(const QList<Library::SortDescriptor>& sorts)
{
    using Field = Library::SortDescriptor::Field;
    QByteArray clause;
    for (const Library::SortDescriptor& sort : sorts) {
        switch (sort.field) {
        case Field::ArtistName: clause += "t.artistSort"; break;
        case Field::AlbumTitle: clause += "t.albumSort"; break;
        case Field::DiscNumber: clause += "t.discNumber"; break;
        case Field::TrackNumber: clause += "t.trackNumber"; break;
        case Field::Title: clause += "t.titleSort"; break;
        case Field::Duration: clause += "t.duration"; break;
        }
        clause += sort.ascending ? " ASC, " : " DESC, ";
    }
    return clause + "t.id"; // ties in the store's order
}

// Holds the four caches, the store context and the logger for Library. It also serves as the
// Sharing reader that every prefetch decodes through.
struct Library::Private : RecordJsonReader::Sharing
{
    // Caches first, then the context, as the service is made.
    LibraryCache<Track> tracksStorage;
    LibraryCache<Artist> artistsStorage;
    LibraryCache<Album> albumsStorage;
    LibraryCache<Genre> genresStorage;
    std::unique_ptr<StoreContext> context; // null when the store could not be opened
    QString contextError;
    AppLogger logger;

    // Every query goes through here. Without a context, it throws the message saved when opening
    // failed, which the fetch wrappers catch.
    StoreContext& store()
    {
        if (!context)
            throw StoreError(contextError);
        return *context;
    }

    void flush() { tracksStorage.flush(); } // the four caches share one disk layer

    LibraryCache<Artist>::Value getOrInitArtist(const LinkRow& record, const QString* suffix,
                                                const QList<Track>* tracks = nullptr);
    LibraryCache<Album>::Value getOrInitAlbum(const LinkRow& record, const QString* suffix,
                                              const QList<Track>* tracks = nullptr);
    LibraryCache<Genre>::Value getOrInitGenre(const LinkRow& record, const QString* suffix);
    LibraryCache<Track>::Value getOrInitTrack(const TrackRow& record);

    // Decoding takes what the memory layers hold and keeps what it decodes in full (a link's
    // value under its UUID alone, as for share()).
    const Track* track(const QUuid& uuid) override { return tracksStorage.peekRaw(CacheKey::ofUuid(uuid)); }
    // The decoded track is copied into shared storage and adopted under its bare UUID, so later
    // lookups of that track find it in memory.
    void keep(const Track& track) override
    {
        tracksStorage.adopt(CacheKey::ofUuid(track.uuid()), std::make_shared<const Track>(track));
    }
    // held only wraps what the memory layer has under the bare UUID. It reads nothing from disk.
    Indirect<Artist> artist(const QUuid& uuid) override { return held(artistsStorage, uuid); }
    Indirect<Artist> keep(Indirect<Artist> link) override { return kept(artistsStorage, link); }
    Indirect<Album> album(const QUuid& uuid) override { return held(albumsStorage, uuid); }
    Indirect<Album> keep(Indirect<Album> link) override { return kept(albumsStorage, link); }
    Indirect<Genre> genre(const QUuid& uuid) override { return held(genresStorage, uuid); }
    Indirect<Genre> keep(Indirect<Genre> link) override { return kept(genresStorage, link); }
    template <typename T>
    static Indirect<T> held(LibraryCache<T>& storage, const QUuid& uuid)
    {
        return Indirect<T>::shared(storage.peek(CacheKey::ofUuid(uuid)));
    }
    template <typename T>
    static Indirect<T> kept(LibraryCache<T>& storage, const Indirect<T>& link)
    {
        // The link is adopted under its own bare UUID, and the link returned is built from what
        // adopt gives back.
        return Indirect<T>::shared(storage.adopt(CacheKey::ofUuid(link->uuid), link.pointer()));
    }

    // Makes a decoded value share what the memory layers already hold: a track's links become the
    // artist, album and genre caches' values, and the tracks of a list entry the track cache's.
    void share(Track& track);
    template <typename T>
    void shareTracks(T& listValue);

    // Brings into memory the disk entries that building these track rows may read.
    void prefetchForTracks(const QList<TrackRow>& rows);
    // The full rows of these tracks, links included, read in one query, by row; their cache
    // entries prefetched.
    QHash<qint64, TrackRow> trackRowsById(const QList<qint64>& ids);
    // The tracks of each missing list entry, grouped by owner, each through the track cache: the
    // relationship is read in one query, and only the tracks that no cache layer holds in full.
    QHash<qint64, QList<Track>> relationshipTracks(const char* sql, const QList<qint64>& owners);
    // A list of artists or albums with their full track lists, from the rows of its query.
    template <typename T, typename GetOrInit>
    QList<T> listWithTracks(const QList<LinkRow>& rows, LibraryCache<T>& storage, const char* relationshipSql,
                            GetOrInit getOrInit);

    qint64 trackCount();
    QList<Genre> genres(const QString& search);
    QList<Artist> artists(const QSet<PersistentId>& genres, const QString& search);
    QList<Album> albums(const QSet<PersistentId>& genres, const QSet<PersistentId>& artists,
                        const QString& search);
    QList<Track> tracks(const QList<TrackSortKey>& sortBy, const QSet<PersistentId>& artists,
                        const QSet<PersistentId>& genres, const QSet<PersistentId>& albums,
                        const QString& search);
};

// Without a suffix, the key is the bare UUID that links and tracks use.
static CacheKey keyOf(const QUuid& uuid, const QString* suffix = nullptr)
{
    return CacheKey::ofUuid(uuid, suffix);
}

// The builder runs only when the cache holds nothing under the key. listWithTracks depends on
// this, because it passes an empty track list for entries that are already cached.
LibraryCache<Artist>::Value Library::Private::getOrInitArtist(const LinkRow& record, const QString* suffix,
                                                              const QList<Track>* tracks)
{
    return artistsStorage.getOrInit(keyOf(record.uuid, suffix), [&] {
        Artist value(PersistentId(PersistentId::Entity::Artist, record.id), record.uuid,
                     record.name);
        // Link values (no tracks pointer) carry no track list. Only full list entries get one.
        if (tracks)
            value.tracks = *tracks;
        return value;
    });
}

LibraryCache<Album>::Value Library::Private::getOrInitAlbum(const LinkRow& record, const QString* suffix,
                                                            const QList<Track>* tracks)
{
    return albumsStorage.getOrInit(keyOf(record.uuid, suffix), [&] {
        Album value(PersistentId(PersistentId::Entity::Album, record.id), record.uuid,
                    record.name, std::nullopt, record.compilation);
        if (tracks)
            value.tracks = *tracks;
        return value;
    });
}

LibraryCache<Genre>::Value Library::Private::getOrInitGenre(const LinkRow& record, const QString* suffix)
{
    return genresStorage.getOrInit(keyOf(record.uuid, suffix), [&] {
        return Genre(PersistentId(PersistentId::Entity::Genre, record.id), record.uuid,
                     record.name);
    });
}

LibraryCache<Track>::Value Library::Private::getOrInitTrack(const TrackRow& r)
{
    // Tracks are keyed by bare UUID. Their links are fetched or built under bare keys too, so
    // every track naming the same artist, album or genre holds the same cached value.
    return tracksStorage.getOrInit(keyOf(r.uuid), [&] {
        Track value(PersistentId(PersistentId::Entity::Track, r.id), r.uuid, r.filePath,
                    r.title, std::nullopt, r.composer, std::nullopt, std::nullopt, r.trackNumber,
                    r.trackTotal, r.discNumber, r.discTotal, r.duration, r.bpm, r.sampleRate,
                    r.releaseDate, r.comment);
        if (r.artist)
            value.edit().artist = Indirect<Artist>::shared(getOrInitArtist(*r.artist, nullptr));
        if (r.albumArtist)
            value.edit().albumArtist = Indirect<Artist>::shared(getOrInitArtist(*r.albumArtist, nullptr));
        if (r.album)
            value.edit().album = Indirect<Album>::shared(getOrInitAlbum(*r.album, nullptr));
        if (r.genre)
            value.edit().genre = Indirect<Genre>::shared(getOrInitGenre(*r.genre, nullptr));
        return value;
    });
}


// Swaps each link of a freshly decoded track for the value the matching cache keeps, so decoded
// tracks do not carry private copies of shared artists, albums and genres.
void Library::Private::share(Track& track)
{
    Track::Fields& f = track.edit();
    if (f.artist)
        f.artist = keep(f.artist);
    if (f.albumArtist)
        f.albumArtist = keep(f.albumArtist);
    if (f.album)
        f.album = keep(f.album);
    if (f.genre)
        f.genre = keep(f.genre);
}

template <typename T>
void Library::Private::shareTracks(T& listValue)
{
    // A track already in memory replaces the decoded copy. Otherwise its links are shared and the
    // track itself is kept in the track cache. this-> is needed because the loop variable named
    // track hides the member function.
    for (Track& track : listValue.tracks) {
        if (const Track* known = this->track(track.uuid())) {
            track = *known;
        } else {
            share(track);
            keep(track);
        }
    }
}

void Library::Private::prefetchForTracks(const QList<TrackRow>& rows)
{
    // First pass: prefetch the disk entries of tracks that memory lacks, sharing their links as
    // they are decoded.
    QList<CacheKey> trackKeys, notInMemory;
    trackKeys.reserve(rows.size());
    for (const TrackRow& row : rows) {
        trackKeys.append(keyOf(row.uuid));
        if (!tracksStorage.inMemory(trackKeys.last()))
            notInMemory.append(trackKeys.last());
    }
    tracksStorage.prefetchMissing(notInMemory, *this, [this](Track& value) { share(value); });

    QSet<QUuid> artistKeys, albumKeys, genreKeys;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TrackRow& row = rows[i];
        // Only tracks still absent after the prefetch will be built from their rows, so only their
        // links are gathered. The sets merge links that many tracks share. trackKeys stays
        // parallel to rows.
        if (tracksStorage.inMemory(trackKeys[i]))
            continue;
        if (row.artist)
            artistKeys.insert(row.artist->uuid);
        if (row.albumArtist)
            artistKeys.insert(row.albumArtist->uuid);
        if (row.album)
            albumKeys.insert(row.album->uuid);
        if (row.genre)
            genreKeys.insert(row.genre->uuid);
    }
    auto keys = [](const QSet<QUuid>& uuids) {
        QList<CacheKey> list;
        list.reserve(uuids.size());
        for (const QUuid& uuid : uuids)
            list.append(keyOf(uuid));
        return list;
    };
    artistsStorage.prefetch(keys(artistKeys));
    albumsStorage.prefetch(keys(albumKeys));
    genresStorage.prefetch(keys(genreKeys));
}

QHash<qint64, TrackRow> Library::Private::trackRowsById(const QList<qint64>& ids)
{
    QHash<qint64, TrackRow> byId;
    // No ids means no query and an empty map.
    if (ids.isEmpty())
        return byId;
    QList<TrackRow> rows;
    StoreStatement detail = store().prepare(tracksByIdSql);
    detail.bind(1, StoreFetch::rowsJson(ids));
    while (detail.step())
        rows.append(readTrackRow(detail));
    // The prefetch runs before the rows are handed back, so getOrInitTrack finds their link
    // entries in memory instead of reading the disk one at a time.
    prefetchForTracks(rows);
    byId.reserve(rows.size());
    for (TrackRow& row : rows)
        byId.insert(row.id, std::move(row));
    return byId;
}

QHash<qint64, QList<Track>> Library::Private::relationshipTracks(const char* sql, const QList<qint64>& owners)
{
    QHash<qint64, QList<Track>> grouped;
    if (owners.isEmpty())
        return grouped;
    struct Member
    {
        qint64 owner;
        qint64 id;
        CacheKey key;
    };
    QList<Member> members;
    QList<CacheKey> notInMemory;
    {
        // The block ends this statement before trackRowsById prepares its own query below.
        StoreStatement s = store().prepare(sql);
        s.bind(1, StoreFetch::rowsJson(owners));
        while (s.step()) {
            // The relationship query's columns are owner id, track id and track UUID, in that
            // order.
            members.append(Member{s.int64(0), s.int64(1), CacheKey::ofUuid(s.uuid(2))});
            if (!tracksStorage.inMemory(members.last().key))
                notInMemory.append(members.last().key);
        }
    }
    tracksStorage.prefetchMissing(notInMemory, *this, [this](Track& value) { share(value); });

    // Members that the prefetch brought into memory are taken from memory. Only the rest are read
    // in full.
    QList<qint64> unbuiltIds;
    for (const Member& m : std::as_const(members)) {
        if (!tracksStorage.inMemory(m.key))
            unbuiltIds.append(m.id);
    }
    const QHash<qint64, TrackRow> unbuilt = trackRowsById(unbuiltIds);

    for (const Member& m : std::as_const(members)) {
        // Tracks are grouped by owner in the order the relationship query returns them. A member
        // found in neither the built rows nor memory is left out of its owner's list.
        QList<Track>& list = grouped[m.owner];
        if (auto it = unbuilt.constFind(m.id); it != unbuilt.cend())
            list.append(*getOrInitTrack(*it));
        else if (const Track* cached = tracksStorage.peekRaw(m.key))
            list.append(*cached);
    }
    return grouped;
}

qint64 Library::Private::trackCount()
{
    // A store failure propagates to fetchTrackCount, which turns it into 0.
    return store().count<TrackData>();
}

QList<Genre> Library::Private::genres(const QString& search)
{
    QList<LinkRow> rows;
    StoreStatement s = store().prepare(genresSql);
    // Binding 1 is the folded search text, or NULL for no search.
    s.bind(1, searchValue(search));
    while (s.step())
        rows.append(LinkRow{s.int64(0), s.uuid(1), s.text(2)});

    QList<CacheKey> keys;
    keys.reserve(rows.size());
    for (const LinkRow& row : rows)
        keys.append(keyOf(row.uuid, &fullSuffix));
    // Genres are looked up under the full suffix, so the genre list's entries are separate from
    // the link values that tracks hold.
    genresStorage.prefetch(keys);

    QList<Genre> result;
    result.reserve(rows.size());
    for (const LinkRow& row : rows)
        result.append(*getOrInitGenre(row, &fullSuffix));
    return result;
}

template <typename T, typename GetOrInit>
QList<T> Library::Private::listWithTracks(const QList<LinkRow>& rows, LibraryCache<T>& storage,
                                          const char* relationshipSql, GetOrInit getOrInit)
{
    // Example: artists A, B and C, where A is in memory, B only on disk and C in neither. B is
    // decoded from disk with its tracks shared, and a single relationship query reads C's tracks.
    QList<CacheKey> keys;
    keys.reserve(rows.size());
    for (const LinkRow& row : rows)
        keys.append(keyOf(row.uuid, &fullSuffix));
    QList<CacheKey> notInMemory;
    for (const CacheKey& key : keys) {
        if (!storage.inMemory(key))
            notInMemory.append(key);
    }
    // The tracks of decoded entries become the track cache's values.
    storage.prefetchMissing(notInMemory, *this, [this](T& value) { shareTracks(value); });

    // The tracks of every entry not cached yet, in one query.
    QList<qint64> missing;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Entries still missing after the prefetch are the only ones whose tracks are read from
        // the store.
        if (!storage.inMemory(keys[i]))
            missing.append(rows[i].id);
    }
    const QHash<qint64, QList<Track>> tracks = relationshipTracks(relationshipSql, missing);

    // An owner with no rows in the relationship query gets this empty list.
    static const QList<Track> none;
    QList<T> result;
    result.reserve(rows.size());
    for (const LinkRow& row : rows) {
        auto it = tracks.constFind(row.id);
        // Cached entries are returned as they are; only new ones take the track list passed here.
        result.append(getOrInit(row, it != tracks.cend() ? &*it : &none));
    }
    return result;
}

QList<Artist> Library::Private::artists(const QSet<PersistentId>& genres, const QString& search)
{
    QList<LinkRow> rows;
    StoreStatement s = store().prepare(artistsSql);
    // The bind positions follow the placeholders of each statement: artists bind the search first,
    // then the genres. Albums bind the genres, the artists, then the search.
    s.bind(1, searchValue(search));
    s.bind(2, selectionValue(genres, PersistentId::Entity::Genre));
    while (s.step())
        rows.append(LinkRow{s.int64(0), s.uuid(1), s.text(2)});
    return listWithTracks(rows, artistsStorage, tracksOfArtistsSql,
                          [this](const LinkRow& row, const QList<Track>* tracks) {
                              return *getOrInitArtist(row, &fullSuffix, tracks);
                          });
}

QList<Album> Library::Private::albums(const QSet<PersistentId>& genres, const QSet<PersistentId>& artists,
                                      const QString& search)
{
    QList<LinkRow> rows;
    StoreStatement s = store().prepare(albumsSql);
    s.bind(1, selectionValue(genres, PersistentId::Entity::Genre));
    s.bind(2, selectionValue(artists, PersistentId::Entity::Artist));
    s.bind(3, searchValue(search));
    while (s.step())
        rows.append(LinkRow{s.int64(0), s.uuid(1), s.text(2), s.int64(3) != 0});
    return listWithTracks(rows, albumsStorage, tracksOfAlbumsSql,
                          [this](const LinkRow& row, const QList<Track>* tracks) {
                              return *getOrInitAlbum(row, &fullSuffix, tracks);
                          });
}

QList<Track> Library::Private::tracks(const QList<TrackSortKey>& sortBy, const QSet<PersistentId>& artists,
                                      const QSet<PersistentId>& genres, const QSet<PersistentId>& albums,
                                      const QString& search)
{
    QList<qint64> ids;
    QList<CacheKey> keys;
    // The ORDER BY built from the sort keys is appended straight after tracksSql's text.
    StoreStatement s = store().prepare(QByteArray(tracksSql) + orderBy(getAllSorts(sortBy)));
    s.bind(1, selectionValue(artists, PersistentId::Entity::Artist));
    s.bind(2, selectionValue(genres, PersistentId::Entity::Genre));
    s.bind(3, selectionValue(albums, PersistentId::Entity::Album));
    s.bind(4, searchValue(search));
    // The first query reads only ids and UUIDs; full rows are read only for tracks that no cache
    // layer holds.
    while (s.step()) {
        ids.append(s.int64(0));
        keys.append(CacheKey::ofUuid(s.uuid(1)));
    }

    // One memory lookup per row; the rest is read from disk or built below. The values stay in
    // the memory layer, so the pointers hold until the list is made.
    std::vector<const Track*> found(size_t(ids.size()), nullptr);
    QList<qsizetype> missing;
    QList<CacheKey> missingKeys;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        found[size_t(i)] = tracksStorage.peekRaw(keys[i]);
        if (!found[size_t(i)]) {
            missing.append(i);
            missingKeys.append(keys[i]);
        }
    }
    if (!missing.isEmpty()) {
        // Entries found on disk are decoded with their links shared, then looked up again below.
        tracksStorage.prefetchMissing(missingKeys, *this, [this](Track& value) { share(value); });

        // Tracks not cached yet are read in full, links included, in one query.
        QList<qsizetype> toBuild;
        QList<qint64> unbuilt;
        for (qsizetype i : missing) {
            found[size_t(i)] = tracksStorage.peekRaw(keys[i]);
            if (!found[size_t(i)]) {
                toBuild.append(i);
                unbuilt.append(ids[i]);
            }
        }
        if (!unbuilt.isEmpty()) {
            const QHash<qint64, TrackRow> unbuiltRows = trackRowsById(unbuilt);
            for (qsizetype i : toBuild) {
                // A row deleted since the first query stays null and is left out.
                if (auto it = unbuiltRows.constFind(ids[i]); it != unbuiltRows.cend())
                    found[size_t(i)] = getOrInitTrack(*it).get();
            }
        }
    }

    // The result keeps the order of the first query. Rows that could not be built are left out.
    QList<Track> result;
    result.reserve(ids.size());
    for (const Track* track : found) {
        if (track)
            result.append(*track);
    }
    return result;
}

// An open failure leaves context null and saves the message, so every later query throws it and
// each fetch returns an empty result.
Library::Library(std::shared_ptr<RecordStore> store) : d(std::make_unique<Private>())
{
    try {
        d->context = std::make_unique<StoreContext>(std::move(store));
        // Whole-library scans and sorts: keep the pages and the sorter in memory.
        d->context->prepare("PRAGMA cache_size = -65536").exec();
        d->context->prepare("PRAGMA temp_store = MEMORY").exec();
    } catch (const StoreError& error) {
        d->contextError = error.message;
        d->logger.log(QStringLiteral("Could not open the library store: ") + error.message,
                      AppLogger::LogLevel::Error);
    }
    // Only the track cache is checked. The flush comment above says the four caches share one disk
    // layer.
    if (!d->tracksStorage.hasDiskLayer()) {
        d->logger.log(QStringLiteral("Record cache kept in memory only: cannot use ")
                          + LibraryCache<Track>::folderPath(),
                      AppLogger::LogLevel::Warning);
    }
}

Library::~Library() = default;

QString Library::folder() const
{
    // This reads on the caller's thread and gives an empty string when the key is unset.
    return Preferences::settings()->value(QStringLiteral("folder")).toString();
}

QFuture<QString> Library::getFolder()
{
    return m_executor.run([this] { return folder(); });
}

QFuture<QString> Library::setFolder(const QString& path)
{
    // The new path is written and synced. On a sync error, the previous value is put back (or the
    // key removed if there was none) and synced again. The call then returns the previous path,
    // empty if none, instead of the new one.
    return m_executor.run([this, path] {
        const QString key = QStringLiteral("folder");
        std::unique_ptr<QSettings> settings = Preferences::settings();
        const QVariant previous = settings->value(key);
        settings->setValue(key, path);
        settings->sync();
        if (settings->status() != QSettings::NoError) {
            // Not on disk: keep the previous value, also in the settings' shared state.
            if (previous.isValid())
                settings->setValue(key, previous);
            else
                settings->remove(key);
            settings->sync();
            d->logger.log(QStringLiteral("Could not store the library folder in ")
                              + Preferences::filePath(),
                          AppLogger::LogLevel::Warning);
            return previous.toString();
        }
        // On success, the value is read back from the settings rather than echoing the argument.
        return folder();
    });
}

bool Library::hasFolder() const
{
    return !folder().isEmpty();
}

bool Library::keepOrganised() const
{
    // An unset key reads as false.
    return Preferences::settings()->value(QStringLiteral("keepOrganised"), false).toBool();
}

void Library::setKeepOrganised(bool value)
{
    // This writes and syncs on the caller's thread; the sync status is not checked.
    std::unique_ptr<QSettings> settings = Preferences::settings();
    settings->setValue(QStringLiteral("keepOrganised"), value);
    settings->sync();
}

QFuture<qint64> Library::fetchTrackCount()
{
    // A store failure returns 0 without logging.
    return m_executor.run([this]() -> qint64 {
        try {
            return d->trackCount();
        } catch (const StoreError&) {
            return 0;
        }
    });
}

QFuture<QList<Genre>> Library::fetchGenres(const QString& searchString)
{
    return m_executor.run([this, searchString] {
        QList<Genre> result;
        try {
            result = d->genres(searchString);
        } catch (const StoreError& error) {
            d->logger.log(QStringLiteral("Genre fetch failed: ") + error.message, AppLogger::LogLevel::Warning);
        }
        // Every fetch flushes, even after a failure, so whatever the caches gathered reaches the
        // disk layer.
        d->flush();
        return result;
    });
}

QFuture<QList<Artist>> Library::fetchArtists(const QSet<PersistentId>& genres, const QString& searchString)
{
    return m_executor.run([this, genres, searchString] {
        QList<Artist> result;
        try {
            result = d->artists(genres, searchString);
        } catch (const StoreError& error) {
            d->logger.log(QStringLiteral("Artist fetch failed: ") + error.message, AppLogger::LogLevel::Warning);
        }
        d->flush();
        return result;
    });
}

QFuture<QList<Album>> Library::fetchAlbums(const QSet<PersistentId>& genres, const QSet<PersistentId>& artists,
                                           const QString& searchString)
{
    return m_executor.run([this, genres, artists, searchString] {
        QList<Album> result;
        try {
            result = d->albums(genres, artists, searchString);
        } catch (const StoreError& error) {
            d->logger.log(QStringLiteral("Album fetch failed: ") + error.message, AppLogger::LogLevel::Warning);
        }
        d->flush();
        return result;
    });
}

QFuture<QList<Track>> Library::fetchTracks(const QList<TrackSortKey>& sortBy, const QSet<PersistentId>& artists,
                                           const QSet<PersistentId>& genres, const QSet<PersistentId>& albums,
                                           const QString& searchString)
{
    return m_executor.run([this, sortBy, artists, genres, albums, searchString] {
        QList<Track> result;
        try {
            // Unlike the other list fetches, a store failure here returns an empty list without
            // logging.
            result = d->tracks(sortBy, artists, genres, albums, searchString);
        } catch (const StoreError&) {
        }
        d->flush();
        return result;
    });
}

// Only the table's first key is used; any further keys are ignored. Each field adds its own
// tie-breakers. For example, album descending yields album, disc number, track number, title, then
// t.id. An empty list or an unlisted field falls back to the default order.
QList<Library::SortDescriptor> Library::getAllSorts(const QList<TrackSortKey>& tableSort)
{
    using Field = SortDescriptor::Field;
    static const QList<SortDescriptor> defaultOrder = {
        {Field::ArtistName}, {Field::AlbumTitle}, {Field::DiscNumber}, {Field::TrackNumber}, {Field::Title},
    };
    if (tableSort.isEmpty())
        return defaultOrder;
    const TrackSortKey& first = tableSort.first();
    const bool ascending = first.order == TrackSortKey::Order::Ascending;
    switch (first.field) {
    case TrackSortKey::Field::Artist:
        return {{Field::ArtistName, ascending}};
    case TrackSortKey::Field::Album:
        return {{Field::AlbumTitle, ascending}, {Field::DiscNumber}, {Field::TrackNumber}, {Field::Title}};
    case TrackSortKey::Field::Title:
        return {{Field::Title, ascending}, {Field::ArtistName}, {Field::AlbumTitle}, {Field::TrackNumber}};
    case TrackSortKey::Field::TrackNumber:
        return {{Field::TrackNumber, ascending}};
    case TrackSortKey::Field::Duration:
        return {{Field::Duration, ascending}};
    default:
        return defaultOrder;
    }
}
