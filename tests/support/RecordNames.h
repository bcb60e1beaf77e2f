#pragma once

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/Track.h"
#include "support/LibraryStoreFixture.h"

#include <QStringList>

// The names by which tests compare lists of records: a genre's or artist's name, an album's
// title, a track's file base name.
namespace TestSupport {

inline QStringList names(const QList<Genre>& list)
{
    QStringList result;
    for (const Genre& g : list)
        result.append(g.name);
    return result;
}

inline QStringList names(const QList<Artist>& list)
{
    QStringList result;
    for (const Artist& a : list)
        result.append(a.name);
    return result;
}

inline QStringList names(const QList<Album>& list)
{
    QStringList result;
    for (const Album& a : list)
        result.append(a.title);
    return result;
}

inline QStringList names(const QList<Track>& list)
{
    QStringList result;
    for (const Track& t : list)
        result.append(LibraryStoreFixture::shortName(t.filePath()));
    return result;
}

} // namespace TestSupport
