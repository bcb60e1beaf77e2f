#pragma once

#include "Models/PersistentId.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class RecordStore;

namespace TestSupport {

// A small library store in a folder, built through the store API:
//   genres  Rock, jazz, Électro, Unused (no tracks)
//   artists Björk, adele, Zed, Orchestra (only an album artist), Alan
//   albums  Café Songs, zebra, Another, Compiled
//   t1 "Alpha"   Björk  Café Songs  Rock     disc 1 track 2  200 s
//   t2 "beta"    adele  zebra       jazz     disc 1 track 1  100 s
//   t3 "Gamma"   Zed    Café Songs  Rock     disc 1 track 1  300 s
//   t4 "delta"   —      —           —        track 5         50 s   album artist Orchestra
//   t5 "Épsilon" Alan   Compiled    Électro  track 3         250 s  album artist Orchestra
//   t6 (no title) Björk Another     jazz     disc 2 track 1  —
//   t7 "Alpha"   Zed    zebra       Électro  track 2         120 s  album artist Zed
// Track files are "/music/<name>.flac", so a track's short name is its file's base name.
class LibraryStoreFixture
{
public:
    explicit LibraryStoreFixture(const QString& folder);

    std::shared_ptr<RecordStore> store() const { return m_store; }
    QString filePath() const;

    // Ids by the names above ("t1", "Rock", "Björk", "Café Songs", ...).
    PersistentId id(const QString& name) const { return m_ids.value(name); }
    // Upper-case UUID text of a record by name.
    QString uuid(const QString& name) const { return m_uuids.value(name); }

    // Adds a track through the store API; returns its id.
    PersistentId addTrack(const QString& name, const QString& title, const QString& artist,
                          const QString& album, const QString& genre);

    // Runs SQL on the store file with a connection of its own (for changes behind the
    // services' back). Returns false on failure.
    bool exec(const QString& sql) const;

    // Short name of a track: its file's base name.
    static QString shortName(const QString& filePath);

private:
    std::shared_ptr<RecordStore> m_store;
    QHash<QString, PersistentId> m_ids;
    QHash<QString, QString> m_uuids;
};

// Runs SQL on any SQLite file; false on failure.
bool execSql(const QString& file, const QString& sql);

// The values of a record-cache file as stored, by key, read past the cache.
QHash<QString, QByteArray> cacheFileValues(const QString& file);
// Stores these values under their keys in a record-cache file (expiry 0, replacing what the keys
// held), in one transaction; false on failure.
bool setCacheFileValues(const QString& file, const QHash<QString, QByteArray>& values);

} // namespace TestSupport
