/*
 * Keeps main-thread copies of the track count and the genre, artist, album and track lists that
 * Library fetches, and builds play queues from the loaded tracks. loadLibrary runs the fetches one
 * after another. Each step reads AppState's filters just before its fetch, then hands the result
 * to updateResult. updateResult sends it to publish, which drops a value equal to the one already
 * held, swaps in the new value, emits the matching signal and passes the old list to release. The
 * queue builders only read m_tracks and AppState's selection.
 */
#include "Services/Librarian.h"

#include "Models/AppState.h"
#include "Lib/WhenReady.h"
#include "Models/StoreError.h"
#include "Services/Library.h"
#include "Services/TrackService.h"

#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <random>
#include <type_traits>

namespace {

// Continues with the fetch's result on the main thread while `receiver` lives; a failed or
// cancelled fetch continues with `fallback`.
template <typename T, typename Next>
void afterFetch(QObject* receiver, QFuture<T> future, T fallback, Next next)
{
    // Both the success and the fallback callbacks need the same continuation, so it is moved once
    // into shared storage and each callback holds only a pointer to it.
    auto step = std::make_shared<Next>(std::move(next));
    whenReady(std::move(future), receiver, [step](T value) { (*step)(std::move(value)); },
              [step, fallback = std::move(fallback)] { (*step)(fallback); });
}

// Whether a published value is the same as a new one. Lists of values from the record caches are
// mostly bitwise copies of each other's elements (the same shared texts and links), which are
// equal without looking into their fields; only elements that differ bitwise are compared.
template <typename T>
bool sameValue(const T& a, const T& b)
{
    // The plain case for non-list values such as the track count: equality is the type's own
    // operator==.
    return a == b;
}

template <typename T>
bool sameValue(const QList<T>& a, const QList<T>& b)
{
    if (a.size() != b.size())
        return false;
    // Equal sizes and the same backing array mean one list shares the other's storage, so they are
    // equal without looking at any element.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const T& x = a[i];
        const T& y = b[i];
        // Identical bytes are taken as equal. operator== runs only for a pair whose bytes differ,
        // so a list that mostly repeats the previous elements costs one memcmp per element.
        if (std::memcmp(static_cast<const void*>(&x), static_cast<const void*>(&y), sizeof(T)) != 0 && !(x == y))
            return false;
    }
    return true;
}

// Lets a large list that is no longer published, and held by nobody else, be freed on another
// thread: freeing 100,000 values takes a while.
template <typename T>
void release(T&& old)
{
    // Only the three large record lists are sent away. Any other type, genres included, is freed
    // on the caller's thread when the moved-from value goes out of scope.
    if constexpr (std::is_same_v<std::decay_t<T>, QList<Track>> || std::is_same_v<std::decay_t<T>, QList<Artist>>
                  || std::is_same_v<std::decay_t<T>, QList<Album>>) {
        // The list is sent away only when it is over 1000 elements and no other QList shares its
        // storage. For example, 1000 tracks are freed here and 1001 unshared tracks on a pool
        // thread. A shared list only loses a reference here.
        if (old.size() > 1000 && old.isDetached())
            QThreadPool::globalInstance()->start([list = std::move(old)]() mutable { list = {}; });
    }
}

} // namespace

// A TrackService that cannot be opened is logged as a warning, and m_trackService stays null.
// Nothing else in the facade depends on it, so construction still succeeds.
Librarian::Librarian(std::shared_ptr<RecordStore> store, Library* library, AppState* appState,
                     QObject* parent)
    : QObject(parent), m_logger(std::make_unique<AppLogger>()), m_library(library),
      m_appState(appState)
{
    try {
        m_trackService = std::make_unique<TrackService>(std::move(store));
    } catch (const StoreError& error) {
        m_logger->log(QStringLiteral("Could not open a track service: ") + error.message,
                      AppLogger::LogLevel::Warning);
    }
}

Librarian::~Librarian() = default;

QFuture<void> Librarian::loadLibrary()
{
    // The promise is started at once so the returned future counts as running until the last step
    // calls finish.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();

    // Each step reads AppState just before its fetch and publishes on the main thread; the
    // continuations are dropped (and `done` cancelled) if the facade goes away meanwhile. They
    // hang on the application object, not on the facade: a continuation whose context object
    // has died must never be reached.
    whenReady(m_logger->log(QStringLiteral("Loading Library")), this, [this, done] {
        // The steps are nested so each fetch starts only after the previous result is published:
        // count, genres, artists, albums, then tracks. A failed fetch publishes its fallback (0 or
        // an empty list) and the chain carries on.
        afterFetch(this, m_library->fetchTrackCount(), qint64(0), [this, done](qint64 count) {
            updateResult(QStringLiteral("totalTracks"), QVariant::fromValue(count));
            afterFetch(this, m_library->fetchGenres(m_appState->searchText()), QList<Genre>(),
                       [this, done](QList<Genre> genres) {
                updateResult(QStringLiteral("genres"), QVariant::fromValue(genres));
                afterFetch(this, m_library->fetchArtists(m_appState->selectedGenres(), m_appState->searchText()),
                           QList<Artist>(), [this, done](QList<Artist> artists) {
                    updateResult(QStringLiteral("artists"), QVariant::fromValue(artists));
                    afterFetch(this,
                               m_library->fetchAlbums(m_appState->selectedGenres(), m_appState->selectedArtists(),
                                                      m_appState->searchText()),
                               QList<Album>(), [this, done](QList<Album> albums) {
                        updateResult(QStringLiteral("albums"), QVariant::fromValue(albums));
                        // The loading flag is raised only here, just before the tracks fetch.
                        // updateResult lowers it when a tracks result arrives.
                        setTracksLoading(true);
                        afterFetch(this,
                                   m_library->fetchTracks(m_appState->sortOrder(), m_appState->selectedArtists(),
                                                          m_appState->selectedGenres(),
                                                          m_appState->selectedAlbums(),
                                                          m_appState->searchText()),
                                   QList<Track>(), [this, done](QList<Track> tracks) {
                            updateResult(QStringLiteral("tracks"), QVariant::fromValue(tracks));
                            // This is the only place that completes the returned future, so it
                            // finishes only after the tracks value has gone through updateResult.
                            done->finish();
                        });
                    });
                });
            });
        });
    });
    return finished;
}

template <typename T, typename Signal>
void Librarian::publish(T& field, const QVariant& result, Signal changed)
{
    // A value of the wrong type leaves the field unchanged and emits nothing.
    if (!result.canConvert<T>())
        return;
    T value = result.value<T>();
    if (sameValue(value, field))
        return;
    // The old value is kept alive through the signal and only released afterwards, so listeners
    // read the new value while the old one still exists.
    T old = std::exchange(field, std::move(value));
    emit(this->*changed)();
    release(std::move(old));
}

void Librarian::updateResult(const QString& prop, const QVariant& result)
{
    if (prop == QLatin1String("totalTracks")) {
        publish(m_totalTracks, result, &Librarian::totalTracksChanged);
    } else if (prop == QLatin1String("genres")) {
        publish(m_genres, result, &Librarian::genresChanged);
    } else if (prop == QLatin1String("artists")) {
        publish(m_artists, result, &Librarian::artistsChanged);
    } else if (prop == QLatin1String("albums")) {
        publish(m_albums, result, &Librarian::albumsChanged);
    } else if (prop == QLatin1String("tracks")) {
        // The type is checked before the flag is lowered, so a wrong-typed result leaves
        // tracksLoading as it was.
        if (!result.canConvert<QList<Track>>())
            return;
        // The flag is lowered even when the new tracks equal the old ones and publish emits
        // nothing, so a reload that changes nothing still ends the loading state.
        setTracksLoading(false);
        publish(m_tracks, result, &Librarian::tracksChanged);
    }
}

void Librarian::setTracksLoading(bool value)
{
    // The signal fires only on a real change.
    if (m_tracksLoading == value)
        return;
    m_tracksLoading = value;
    emit tracksLoadingChanged();
}

qsizetype Librarian::indexOfId(const PersistentId& id) const
{
    // This is a linear scan in list order, so a duplicated id resolves to its first position.
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i].id() == id)
            return i;
    }
    return -1;
}

std::optional<Track> Librarian::findTrackById(const PersistentId& id) const
{
    const qsizetype position = indexOfId(id);
    if (position < 0)
        return std::nullopt;
    return m_tracks[position];
}

QList<Track> Librarian::getTracksFromTo(qsizetype from, qsizetype to) const
{
    // Both ends are clamped to the list. For example, with 10 tracks, -3..20 becomes 0..9 and
    // returns all 10. For an empty list, last is -1, so every range returns nothing.
    const qsizetype first = std::max<qsizetype>(from, 0);
    const qsizetype last = std::min<qsizetype>(to, m_tracks.size() - 1);
    if (first > last)
        return {};
    return m_tracks.mid(first, last - first + 1);
}

QList<Track> Librarian::getTracksFollowing(const Track& track, qsizetype amount) const
{
    // indexOf compares whole Track values, not ids. When there is no match, the result counts from
    // position 0, so it starts at position 1. For example, position 4 with amount 50 asks for
    // 5..55 and returns up to 51 tracks.
    qsizetype position = m_tracks.indexOf(track);
    if (position < 0)
        position = 0;
    return getTracksFromTo(position + 1, position + 1 + amount);
}

QList<Track> Librarian::getRandomTracks(qsizetype amount) const
{
    QList<Track> shuffled = m_tracks;
    // The whole copy is shuffled with the global generator before it is cut. A negative amount
    // gives an empty list, and an amount at or above the size returns every loaded track.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    if (amount < shuffled.size())
        shuffled.resize(std::max<qsizetype>(amount, 0));
    return shuffled;
}

QList<Track> Librarian::tracksToQueue(bool isShuffling, bool isRepeating) const
{
    Q_UNUSED(isRepeating); // repeating is the queue controller's business
    const QSet<PersistentId>& selection = m_appState->selectedTracks();

    // With no selection, the queue is positions 0..50, that is up to 51 tracks from the top of the
    // current list.
    if (selection.isEmpty())
        return getTracksFromTo(0, 50);

    if (selection.size() == 1) {
        const PersistentId selected = *selection.cbegin();
        // Shuffling with one selected track puts that track first when it is loaded, then 50
        // random tracks drawn from all loaded tracks.
        if (isShuffling) {
            QList<Track> queue;
            if (std::optional<Track> track = findTrackById(selected))
                queue.append(*track);
            queue.append(getRandomTracks(50));
            return queue;
        }
        // A selected id that is not among the loaded tracks falls back to position 0.
        const qsizetype position = std::max<qsizetype>(indexOfId(selected), 0);
        return getTracksFromTo(position, position + 50);
    }

    QList<Track> queue;
    // With several selected tracks, the queue follows the order of the loaded list, not the order
    // of the selection set.
    for (const Track& track : m_tracks) {
        if (selection.contains(track.id()))
            queue.append(track);
    }
    return queue;
}
