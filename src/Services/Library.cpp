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

using namespace LibraryQueries;

namespace {

const QString fullSuffix = QStringLiteral("full");

// A linked record as read through a join: artist, album or genre.
struct LinkRow
{
    qint64 id = 0;
    QString uuid;
    QString name; // the album's title for albums
    bool compilation = false;
};

// A track record with its four links, read in one row.
struct TrackRow
{
    qint64 id = 0;
    QString uuid;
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
    qint64 owner = 0; // the artist or album whose tracks were asked for
};

std::optional<LinkRow> readLink(const StoreStatement& s, int col, bool album = false)
{
    if (s.isNull(col))
        return std::nullopt;
    LinkRow link{s.int64(col), s.text(col + 1), s.text(col + 2)};
    if (album)
        link.compilation = s.int64(col + 3) != 0;
    return link;
}

TrackRow readTrackRow(const StoreStatement& s)
{
    TrackRow row;
    row.id = s.int64(0);
    row.uuid = s.text(1);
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
    row.owner = s.isNull(27) ? 0 : s.int64(27);
    return row;
}

// A selection as a bindable value: NULL switches the condition off; a non-empty selection
// binds the JSON array of its rows of that record type (possibly "[]", which nothing passes).
std::optional<QString> selectionValue(const QSet<PersistentId>& selection, PersistentId::Entity entity)
{
    if (selection.isEmpty())
        return std::nullopt;
    return StoreFetch::rowsJson(selection, entity);
}

// The search as a bindable value: NULL for the empty text, else the folded text.
std::optional<QString> searchValue(const QString& searchString)
{
    if (searchString.isEmpty())
        return std::nullopt;
    return TextKeys::fold(searchString);
}

} // namespace

QByteArray LibraryQueries::orderBy(const QList<Library::SortDescriptor>& sorts)
{
    using Field = Library::SortDescriptor::Field;
    QByteArray clause;
    for (const Library::SortDescriptor& sort : sorts) {
        switch (sort.field) {
        case Field::ArtistName: clause += "ar.nameSort"; break;
        case Field::AlbumTitle: clause += "al.titleSort"; break;
        case Field::DiscNumber: clause += "t.discNumber"; break;
        case Field::TrackNumber: clause += "t.trackNumber"; break;
        case Field::Title: clause += "t.titleSort"; break;
        case Field::Duration: clause += "t.duration"; break;
        }
        clause += sort.ascending ? " ASC, " : " DESC, ";
    }
    return clause + "t.id"; // ties in the store's order
}

struct Library::Private
{
    // Caches first, then the context, as the service is made.
    LibraryCache<Track> tracksStorage;
    LibraryCache<Artist> artistsStorage;
    LibraryCache<Album> albumsStorage;
    LibraryCache<Genre> genresStorage;
    std::unique_ptr<StoreContext> context; // null when the store could not be opened
    QString contextError;
    AppLogger logger;

    StoreContext& store()
    {
        if (!context)
            throw StoreError(contextError);
        return *context;
    }

    void flush() { tracksStorage.flush(); } // the four caches share one disk layer

    Artist getOrInitArtist(const LinkRow& record, const std::optional<QString>& suffix,
                           const QList<TrackRow>* tracks = nullptr);
    Album getOrInitAlbum(const LinkRow& record, const std::optional<QString>& suffix,
                         const QList<TrackRow>* tracks = nullptr);
    Genre getOrInitGenre(const LinkRow& record, const std::optional<QString>& suffix);
    Track getOrInitTrack(const TrackRow& record);
    QList<Track> tracksOf(const QList<TrackRow>& rows);

    // Brings into memory the disk entries that building these track rows may read.
    void prefetchForTracks(const QList<TrackRow>& rows);
    // The tracks of each missing list entry, read in one query, grouped by owner.
    QHash<qint64, QList<TrackRow>> relationshipTracks(const char* sql, const QList<qint64>& owners);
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

Artist Library::Private::getOrInitArtist(const LinkRow& record, const std::optional<QString>& suffix,
                                         const QList<TrackRow>* tracks)
{
    return *artistsStorage.getOrInitObject(record.uuid, suffix, [&] {
        Artist value(PersistentId(PersistentId::Entity::Artist, record.id), QUuid::fromString(record.uuid),
                     record.name);
        if (tracks)
            value.tracks = tracksOf(*tracks);
        return value;
    });
}

Album Library::Private::getOrInitAlbum(const LinkRow& record, const std::optional<QString>& suffix,
                                       const QList<TrackRow>* tracks)
{
    return *albumsStorage.getOrInitObject(record.uuid, suffix, [&] {
        Album value(PersistentId(PersistentId::Entity::Album, record.id), QUuid::fromString(record.uuid),
                    record.name, std::nullopt, record.compilation);
        if (tracks)
            value.tracks = tracksOf(*tracks);
        return value;
    });
}

Genre Library::Private::getOrInitGenre(const LinkRow& record, const std::optional<QString>& suffix)
{
    return *genresStorage.getOrInitObject(record.uuid, suffix, [&] {
        return Genre(PersistentId(PersistentId::Entity::Genre, record.id), QUuid::fromString(record.uuid),
                     record.name);
    });
}

Track Library::Private::getOrInitTrack(const TrackRow& r)
{
    return *tracksStorage.getOrInitObject(r.uuid, std::nullopt, [&] {
        Track value(PersistentId(PersistentId::Entity::Track, r.id), QUuid::fromString(r.uuid), r.filePath,
                    r.title, std::nullopt, r.composer, std::nullopt, std::nullopt, r.trackNumber,
                    r.trackTotal, r.discNumber, r.discTotal, r.duration, r.bpm, r.sampleRate,
                    r.releaseDate, r.comment);
        if (r.artist)
            value.artist = getOrInitArtist(*r.artist, std::nullopt);
        if (r.albumArtist)
            value.albumArtist = getOrInitArtist(*r.albumArtist, std::nullopt);
        if (r.album)
            value.album = getOrInitAlbum(*r.album, std::nullopt);
        if (r.genre)
            value.genre = getOrInitGenre(*r.genre, std::nullopt);
        return value;
    });
}

QList<Track> Library::Private::tracksOf(const QList<TrackRow>& rows)
{
    QList<Track> result;
    result.reserve(rows.size());
    for (const TrackRow& row : rows)
        result.append(getOrInitTrack(row));
    return result;
}

void Library::Private::prefetchForTracks(const QList<TrackRow>& rows)
{
    QStringList trackKeys;
    trackKeys.reserve(rows.size());
    for (const TrackRow& row : rows)
        trackKeys.append(row.uuid);
    tracksStorage.prefetch(trackKeys);

    QStringList artistKeys, albumKeys, genreKeys;
    for (const TrackRow& row : rows) {
        if (tracksStorage.inMemory(row.uuid))
            continue;
        if (row.artist)
            artistKeys.append(row.artist->uuid);
        if (row.albumArtist)
            artistKeys.append(row.albumArtist->uuid);
        if (row.album)
            albumKeys.append(row.album->uuid);
        if (row.genre)
            genreKeys.append(row.genre->uuid);
    }
    artistKeys.removeDuplicates();
    albumKeys.removeDuplicates();
    genreKeys.removeDuplicates();
    artistsStorage.prefetch(artistKeys);
    albumsStorage.prefetch(albumKeys);
    genresStorage.prefetch(genreKeys);
}

QHash<qint64, QList<TrackRow>> Library::Private::relationshipTracks(const char* sql, const QList<qint64>& owners)
{
    QHash<qint64, QList<TrackRow>> grouped;
    if (owners.isEmpty())
        return grouped;
    QList<TrackRow> rows;
    StoreStatement s = store().prepare(sql);
    s.bind(1, StoreFetch::rowsJson(owners));
    while (s.step())
        rows.append(readTrackRow(s));
    prefetchForTracks(rows);
    for (TrackRow& row : rows)
        grouped[row.owner].append(std::move(row));
    return grouped;
}

qint64 Library::Private::trackCount()
{
    return store().count<TrackData>();
}

QList<Genre> Library::Private::genres(const QString& search)
{
    QList<LinkRow> rows;
    StoreStatement s = store().prepare(genresSql);
    s.bind(1, searchValue(search));
    while (s.step())
        rows.append(LinkRow{s.int64(0), s.text(1), s.text(2)});

    QStringList keys;
    keys.reserve(rows.size());
    for (const LinkRow& row : rows)
        keys.append(LibraryCache<Genre>::key(row.uuid, fullSuffix));
    genresStorage.prefetch(keys);

    QList<Genre> result;
    result.reserve(rows.size());
    for (const LinkRow& row : rows)
        result.append(getOrInitGenre(row, fullSuffix));
    return result;
}

template <typename T, typename GetOrInit>
QList<T> Library::Private::listWithTracks(const QList<LinkRow>& rows, LibraryCache<T>& storage,
                                          const char* relationshipSql, GetOrInit getOrInit)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const LinkRow& row : rows)
        keys.append(LibraryCache<T>::key(row.uuid, fullSuffix));
    storage.prefetch(keys);

    // The tracks of every entry not cached yet, in one query.
    QList<qint64> missing;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!storage.inMemory(keys[i]))
            missing.append(rows[i].id);
    }
    const QHash<qint64, QList<TrackRow>> tracks = relationshipTracks(relationshipSql, missing);

    static const QList<TrackRow> none;
    QList<T> result;
    result.reserve(rows.size());
    for (const LinkRow& row : rows) {
        auto it = tracks.constFind(row.id);
        result.append(getOrInit(row, it != tracks.cend() ? &*it : &none));
    }
    return result;
}

QList<Artist> Library::Private::artists(const QSet<PersistentId>& genres, const QString& search)
{
    QList<LinkRow> rows;
    StoreStatement s = store().prepare(artistsSql);
    s.bind(1, searchValue(search));
    s.bind(2, selectionValue(genres, PersistentId::Entity::Genre));
    while (s.step())
        rows.append(LinkRow{s.int64(0), s.text(1), s.text(2)});
    return listWithTracks(rows, artistsStorage, tracksOfArtistsSql,
                          [this](const LinkRow& row, const QList<TrackRow>* tracks) {
                              return getOrInitArtist(row, fullSuffix, tracks);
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
        rows.append(LinkRow{s.int64(0), s.text(1), s.text(2), s.int64(3) != 0});
    return listWithTracks(rows, albumsStorage, tracksOfAlbumsSql,
                          [this](const LinkRow& row, const QList<TrackRow>* tracks) {
                              return getOrInitAlbum(row, fullSuffix, tracks);
                          });
}

QList<Track> Library::Private::tracks(const QList<TrackSortKey>& sortBy, const QSet<PersistentId>& artists,
                                      const QSet<PersistentId>& genres, const QSet<PersistentId>& albums,
                                      const QString& search)
{
    QList<qint64> ids;
    QStringList keys;
    StoreStatement s = store().prepare(QByteArray(tracksSql) + orderBy(getAllSorts(sortBy)));
    s.bind(1, selectionValue(artists, PersistentId::Entity::Artist));
    s.bind(2, selectionValue(genres, PersistentId::Entity::Genre));
    s.bind(3, selectionValue(albums, PersistentId::Entity::Album));
    s.bind(4, searchValue(search));
    while (s.step()) {
        ids.append(s.int64(0));
        keys.append(s.text(1));
    }

    // One memory lookup per row; the rest is read from disk or built below.
    QList<Track> result(ids.size());
    Track* out = result.data();
    QList<qsizetype> missing;
    QStringList missingKeys;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (const Track* cached = tracksStorage.peek(keys[i])) {
            out[i] = *cached;
        } else {
            missing.append(i);
            missingKeys.append(keys[i]);
        }
    }
    if (missing.isEmpty())
        return result;
    tracksStorage.prefetchMissing(missingKeys);

    // Tracks not cached yet are read in full, links included, in one query.
    QList<qsizetype> toBuild;
    QList<qint64> unbuilt;
    for (qsizetype i : missing) {
        if (const Track* cached = tracksStorage.peek(keys[i])) {
            out[i] = *cached;
        } else {
            toBuild.append(i);
            unbuilt.append(ids[i]);
        }
    }
    if (unbuilt.isEmpty())
        return result;
    QHash<qint64, TrackRow> unbuiltRows;
    {
        QList<TrackRow> rows;
        StoreStatement detail = store().prepare(tracksByIdSql);
        detail.bind(1, StoreFetch::rowsJson(unbuilt));
        while (detail.step())
            rows.append(readTrackRow(detail));
        prefetchForTracks(rows);
        unbuiltRows.reserve(rows.size());
        for (TrackRow& row : rows)
            unbuiltRows.insert(row.id, std::move(row));
    }
    QSet<qsizetype> gone; // rows deleted since the first query: left out
    for (qsizetype i : toBuild) {
        if (auto it = unbuiltRows.constFind(ids[i]); it != unbuiltRows.cend())
            out[i] = getOrInitTrack(*it);
        else
            gone.insert(i);
    }
    if (!gone.isEmpty()) {
        QList<Track> kept;
        kept.reserve(result.size() - gone.size());
        for (qsizetype i = 0; i < result.size(); ++i) {
            if (!gone.contains(i))
                kept.append(std::move(result[i]));
        }
        result = std::move(kept);
    }
    return result;
}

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
    if (!d->tracksStorage.hasDiskLayer()) {
        d->logger.log(QStringLiteral("Record cache kept in memory only: cannot use ")
                          + LibraryCache<Track>::folderPath(),
                      AppLogger::LogLevel::Warning);
    }
}

Library::~Library() = default;

QString Library::folder() const
{
    return Preferences::settings()->value(QStringLiteral("folder")).toString();
}

QFuture<QString> Library::getFolder()
{
    return m_executor.run([this] { return folder(); });
}

QFuture<QString> Library::setFolder(const QString& path)
{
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
        return folder();
    });
}

bool Library::hasFolder() const
{
    return !folder().isEmpty();
}

bool Library::keepOrganised() const
{
    return Preferences::settings()->value(QStringLiteral("keepOrganised"), false).toBool();
}

void Library::setKeepOrganised(bool value)
{
    std::unique_ptr<QSettings> settings = Preferences::settings();
    settings->setValue(QStringLiteral("keepOrganised"), value);
    settings->sync();
}

QFuture<qint64> Library::fetchTrackCount()
{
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
            result = d->tracks(sortBy, artists, genres, albums, searchString);
        } catch (const StoreError&) {
        }
        d->flush();
        return result;
    });
}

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
