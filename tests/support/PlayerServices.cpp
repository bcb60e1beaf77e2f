/*
 * Sets up the player services over a store file in the object's own temporary folder, and imports
 * fixture tracks into that store. The library, librarian, track service and art dealer share the
 * one store. The disc jockey holds the librarian as a raw pointer; being declared last, it is
 * destroyed first.
 */
#include "support/PlayerServices.h"

#include "Models/RecordStore.h"
#include "Platform/TagFile.h"
#include "Services/ArtDealer.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/MediaPlayer.h"
#include "Services/TrackService.h"

#include <QFile>

namespace TestSupport {

PlayerServices::PlayerServices(std::unique_ptr<MediaPlayer> player)
{
    // The user folders member is declared before the store folder, so HOME and the XDG folders
    // already point at temporary folders when the store is opened here.
    m_store = RecordStore::open(m_storeDir.filePath(QStringLiteral("library.sqlite3")));
    m_library = std::make_unique<Library>(m_store);
    m_librarian = std::make_unique<Librarian>(m_store, m_library.get(), &m_appState);
    m_trackService = std::make_unique<TrackService>(m_store);
    m_artDealer = std::make_unique<ArtDealer>(m_store);
    m_dj = std::make_unique<Discjockey>(m_librarian.get(), std::move(player));
}

PlayerServices::~PlayerServices() = default;

Track PlayerServices::importTrack(const QString& fixtureName, const QString& newName,
                                  const std::function<void(TagFile&)>& edit)
{
    const QString path = m_storeDir.filePath(newName);
    // QFile::copy does not overwrite, so a new name that already exists in the folder keeps that
    // file's contents.
    QFile::copy(fixture(fixtureName), path);
    // The opener runs on the track service's side for the copied path and applies `edit` to the
    // tags before they are handed back to be stored.
    await(m_trackService->trackFromFile(path, [edit](const QString& p) {
        std::shared_ptr<TagFile> tags(TagFile::open(p));
        if (tags && edit)
            edit(*tags);
        return tags;
    }));
    // Reloading is needed because the librarian's track list is only refreshed by loadLibrary, not
    // by the import itself.
    await(m_librarian->loadLibrary());
    for (const Track& track : m_librarian->tracks())
        if (track.filePath() == path)
            return track;
    // A default Track when no reloaded track has the copied path.
    return Track();
}

} // namespace TestSupport
