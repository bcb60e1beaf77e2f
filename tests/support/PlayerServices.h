#pragma once

#include "Models/AppState.h"
#include "Models/Track.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class ArtDealer;
class Discjockey;
class Librarian;
class Library;
class MediaPlayer;
class RecordStore;
class TagFile;
class TrackService;

namespace TestSupport {

// The services a player panel reads, over an empty library store in a temporary folder, with
// preferences and caches in temporary user folders. Tracks are imported from fixture copies.
class PlayerServices
{
public:
    // Without a player the controller makes a real MediaPlayer.
    explicit PlayerServices(std::unique_ptr<MediaPlayer> player = {});
    ~PlayerServices();

    Discjockey* dj() const { return m_dj.get(); }
    Librarian* librarian() const { return m_librarian.get(); }
    ArtDealer* artDealer() const { return m_artDealer.get(); }
    AppState& appState() { return m_appState; }

    // Imports a copy of a fixture under a new name, with its tags changed by `edit`, reloads
    // the library and returns the imported track as the library lists it.
    Track importTrack(const QString& fixtureName, const QString& newName,
                      const std::function<void(TagFile&)>& edit = {});

private:
    ScopedUserDirs m_dirs;
    QTemporaryDir m_storeDir;
    std::shared_ptr<RecordStore> m_store;
    std::unique_ptr<Library> m_library;
    AppState m_appState;
    std::unique_ptr<Librarian> m_librarian;
    std::unique_ptr<TrackService> m_trackService;
    std::unique_ptr<ArtDealer> m_artDealer;
    std::unique_ptr<Discjockey> m_dj;
};

} // namespace TestSupport
