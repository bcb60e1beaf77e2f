#include "Services/Library.h"

struct Library::Private
{
};

Library::Library(std::shared_ptr<RecordStore>) : d(std::make_unique<Private>()) {}
Library::~Library() = default;
QString Library::folder() const { return {}; }
QFuture<QString> Library::getFolder() { return m_executor.run([] { return QString(); }); }
QFuture<QString> Library::setFolder(const QString&) { return m_executor.run([] { return QString(); }); }
bool Library::hasFolder() const { return false; }
bool Library::keepOrganised() const { return false; }
void Library::setKeepOrganised(bool) {}
QFuture<qint64> Library::fetchTrackCount() { return m_executor.run([] { return qint64(0); }); }
QFuture<QList<Genre>> Library::fetchGenres(const QString&) { return m_executor.run([] { return QList<Genre>(); }); }
QFuture<QList<Artist>> Library::fetchArtists(const QSet<PersistentId>&, const QString&) { return m_executor.run([] { return QList<Artist>(); }); }
QFuture<QList<Album>> Library::fetchAlbums(const QSet<PersistentId>&, const QSet<PersistentId>&, const QString&) { return m_executor.run([] { return QList<Album>(); }); }
QFuture<QList<Track>> Library::fetchTracks(const QList<TrackSortKey>&, const QSet<PersistentId>&, const QSet<PersistentId>&, const QSet<PersistentId>&, const QString&) { return m_executor.run([] { return QList<Track>(); }); }
QList<Library::SortDescriptor> Library::getAllSorts(const QList<TrackSortKey>&) { return {}; }
