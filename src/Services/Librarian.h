#pragma once

#include "Lib/AppLogger.h"
#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/PersistentId.h"
#include "Models/Track.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>

class AppState;
class Library;
class RecordStore;
class TrackService;

// The main-thread face of the library: the browser lists that the views show, reloaded from
// Library with the filters of AppState, and the play-queue builders over the loaded tracks.
class Librarian : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Track> tracks READ tracks NOTIFY tracksChanged)
    Q_PROPERTY(qint64 totalTracks READ totalTracks NOTIFY totalTracksChanged)
    Q_PROPERTY(QList<Artist> artists READ artists NOTIFY artistsChanged)
    Q_PROPERTY(QList<Album> albums READ albums NOTIFY albumsChanged)
    Q_PROPERTY(QList<Genre> genres READ genres NOTIFY genresChanged)
    Q_PROPERTY(bool tracksLoading READ tracksLoading NOTIFY tracksLoadingChanged)

public:
    Librarian(std::shared_ptr<RecordStore> store, Library* library, AppState* appState,
              QObject* parent = nullptr);
    ~Librarian() override;

    const QList<Track>& tracks() const { return m_tracks; }
    qint64 totalTracks() const { return m_totalTracks; }
    const QList<Artist>& artists() const { return m_artists; }
    const QList<Album>& albums() const { return m_albums; }
    const QList<Genre>& genres() const { return m_genres; }
    bool tracksLoading() const { return m_tracksLoading; }

    // Reloads the count and the four lists with the current filters, publishing each result
    // as it arrives; finishes once the tracks are published. Reloads are never cancelled:
    // each list keeps the result of whichever fetch for it completed last.
    QFuture<void> loadLibrary();

    // Publishes a result under a property name: "totalTracks" (qint64), "genres", "artists",
    // "albums", "tracks" (QList of the record). Other names, or a value of another type,
    // change nothing.
    void updateResult(const QString& prop, const QVariant& result);

    std::optional<Track> findTrackById(const PersistentId& id) const;
    // Tracks at positions from..to, both inclusive; positions outside the list yield nothing.
    QList<Track> getTracksFromTo(qsizetype from, qsizetype to) const;
    // Up to amount + 1 tracks after the first track equal to the given one (after position 0
    // when there is none).
    QList<Track> getTracksFollowing(const Track& track, qsizetype amount = 50) const;
    QList<Track> getRandomTracks(qsizetype amount = 50) const;
    // What an empty play queue is filled with, from AppState's selected tracks.
    QList<Track> tracksToQueue(bool isShuffling, bool isRepeating) const;

signals:
    void tracksChanged();
    void totalTracksChanged();
    void artistsChanged();
    void albumsChanged();
    void genresChanged();
    void tracksLoadingChanged();

private:
    void setTracksLoading(bool value);
    // Position of the first track of `tracks` with that id, or -1.
    qsizetype indexOfId(const PersistentId& id) const;
    template <typename T, typename Signal>
    void publish(T& field, const QVariant& result, Signal changed);

    std::unique_ptr<AppLogger> m_logger;
    Library* m_library;
    std::unique_ptr<TrackService> m_trackService; // created with the facade, never called
    AppState* m_appState;
    bool m_tracksLoading = true;
    QList<Track> m_tracks;
    qint64 m_totalTracks = 0;
    QList<Artist> m_artists;
    QList<Album> m_albums;
    QList<Genre> m_genres;
};
