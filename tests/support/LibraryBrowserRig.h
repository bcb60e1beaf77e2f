/*
 * Builds the services the views use, in this order: a record store file in a temporary folder, the
 * Library and Librarian over it, and a Discjockey that is given the player. The publish helpers
 * hand a list to Librarian::updateResult under a fixed key. The make helpers build model values,
 * each with a new random UUID. The members are declared in an order that creates the folders
 * before the services that use them and destroys them after.
 */
#pragma once

#include "Models/Album.h"
#include "Models/AppState.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/RecordStore.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "support/StandInPlayer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace TestSupport {

// The services the library browser's views work with, over an empty store, with a stand-in
// player. Lists are published through Librarian::updateResult, as a reload would.
struct LibraryBrowserRig
{
    LibraryBrowserRig()
    {
        store = RecordStore::open(storeDir.filePath(QStringLiteral("library.sqlite3")));
        library = std::make_unique<Library>(store);
        // appState is declared before librarian, so it is constructed first and destroyed after
        // the Librarian that holds its address.
        librarian = std::make_unique<Librarian>(store, library.get(), &appState);
        auto stand = std::make_unique<StandInPlayer>();
        // The pointer is taken before ownership moves into the Discjockey, and the rig never
        // deletes it.
        player = stand.get();
        dj = std::make_unique<Discjockey>(librarian.get(), std::move(stand));
    }

    void publishTracks(const QList<Track>& tracks)
    {
        librarian->updateResult(QStringLiteral("tracks"), QVariant::fromValue(tracks));
    }
    void publishGenres(const QList<Genre>& list)
    {
        librarian->updateResult(QStringLiteral("genres"), QVariant::fromValue(list));
    }
    void publishArtists(const QList<Artist>& list)
    {
        librarian->updateResult(QStringLiteral("artists"), QVariant::fromValue(list));
    }
    void publishAlbums(const QList<Album>& list)
    {
        librarian->updateResult(QStringLiteral("albums"), QVariant::fromValue(list));
    }

    // Members are destroyed in reverse order: dj first, then the librarian, library and store, and
    // only then the store folder and the user dirs.
    ScopedUserDirs dirs;
    QTemporaryDir storeDir;
    std::shared_ptr<RecordStore> store;
    std::unique_ptr<Library> library;
    AppState appState;
    std::unique_ptr<Librarian> librarian;
    StandInPlayer* player = nullptr;
    std::unique_ptr<Discjockey> dj;
};

inline Genre makeGenre(qint64 row, const QString& name)
{
    // Each call draws a new UUID, so two genres made with the same row and name still differ in
    // uuid.
    return Genre(PersistentId(PersistentId::Entity::Genre, row), QUuid::createUuid(), name);
}
inline Artist makeArtist(qint64 row, const QString& name)
{
    return Artist(PersistentId(PersistentId::Entity::Artist, row), QUuid::createUuid(), name);
}
inline Album makeAlbum(qint64 row, const QString& title, const QString& artistName = {})
{
    Indirect<Artist> albumArtist;
    // An empty name leaves the album artist unset. Otherwise the artist gets row 1000 + row, so
    // album 3 gets artist row 1003.
    if (!artistName.isEmpty())
        albumArtist = makeArtist(1000 + row, artistName);
    return Album(PersistentId(PersistentId::Entity::Album, row), QUuid::createUuid(), title, albumArtist);
}

} // namespace TestSupport
