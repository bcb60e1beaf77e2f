#pragma once

#include "Lib/SerialExecutor.h"
#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/PersistentId.h"
#include "Models/Track.h"
#include "Models/TrackSortKey.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class RecordStore;

// The query service over the library store, and the owner of the library-folder preference.
// Every query runs on the service's own thread, one at a time; results come back as value
// records assembled through the record caches.
class Library
{
public:
    // One ordering criterion of the track query.
    struct SortDescriptor
    {
        enum class Field { ArtistName, AlbumTitle, DiscNumber, TrackNumber, Title, Duration };
        Field field;
        bool ascending = true;
        bool operator==(const SortDescriptor&) const = default;
    };

    explicit Library(std::shared_ptr<RecordStore> store);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Preferences ("folder", "keepOrganised"); read and written anew at every call.
    QString folder() const;
    QFuture<QString> getFolder();
    // Stores the folder and returns what the preferences hold afterwards: the new folder, or
    // the previous one when the preferences could not be written.
    QFuture<QString> setFolder(const QString& path);
    bool hasFolder() const;
    bool keepOrganised() const;
    void setKeepOrganised(bool value);

    // Number of stored tracks, ignoring every filter; 0 when the store fails.
    QFuture<qint64> fetchTrackCount();
    // Each list is empty when the store fails.
    QFuture<QList<Genre>> fetchGenres(const QString& searchString = {});
    QFuture<QList<Artist>> fetchArtists(const QSet<PersistentId>& genres = {},
                                        const QString& searchString = {});
    QFuture<QList<Album>> fetchAlbums(const QSet<PersistentId>& genres = {},
                                      const QSet<PersistentId>& artists = {},
                                      const QString& searchString = {});
    QFuture<QList<Track>> fetchTracks(const QList<TrackSortKey>& sortBy,
                                      const QSet<PersistentId>& artists = {},
                                      const QSet<PersistentId>& genres = {},
                                      const QSet<PersistentId>& albums = {},
                                      const QString& searchString = {});

    // The track order for the table's sort keys: only the first key counts.
    static QList<SortDescriptor> getAllSorts(const QList<TrackSortKey>& tableSort);

private:
    struct Private;
    std::unique_ptr<Private> d;
    SerialExecutor m_executor{"Library"}; // last: joins before the rest is destroyed
};
