#pragma once

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/TrackData.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace StoreTestSupport {

// Makes the store file refuse every track insert whose path contains "refused", as a store
// that fails its write would. Returns false when the trigger could not be made.
inline bool refuseTrackInserts(const QString& storePath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(storePath.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const int rc = sqlite3_exec(db,
                                "CREATE TRIGGER refuse BEFORE INSERT ON TrackData WHEN NEW.filePath LIKE '%refused%' "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// A track record with the given links and title; every other attribute none.
inline std::shared_ptr<TrackData> makeTrack(const QString& filePath, std::optional<QString> title = std::nullopt,
                                            std::shared_ptr<ArtistData> artist = nullptr,
                                            std::shared_ptr<AlbumData> album = nullptr,
                                            std::shared_ptr<GenreData> genre = nullptr,
                                            std::shared_ptr<ArtistData> albumArtist = nullptr)
{
    return std::make_shared<TrackData>(filePath, std::move(title), std::move(artist), std::nullopt, std::move(album),
                                       std::move(albumArtist), std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::move(genre));
}

// A fresh store file in its own temporary folder.
class TempStore
{
public:
    TempStore() : m_path(m_dir.filePath(QStringLiteral("library.sqlite3"))), m_store(RecordStore::open(m_path)) {}
    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    std::shared_ptr<RecordStore> store() const { return m_store; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<RecordStore> m_store;
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace StoreTestSupport
