/*
 * Text form of a stored record's identity, "<entity name>/<row>". Writing joins the entity's table
 * name and the row. Reading splits at the first slash, accepts only row text that QString::number
 * would write back, and matches the name against the four entity names.
 */
#include "Models/PersistentId.h"

const char* PersistentId::entityName(Entity e)
{
    switch (e) {
    case Entity::Track: return "TrackData";
    case Entity::Album: return "AlbumData";
    case Entity::Artist: return "ArtistData";
    case Entity::Genre: return "GenreData";
    }
    // Reached only for a value outside the enum; its text then never parses back.
    return "";
}

QString PersistentId::toString() const
{
    return QStringLiteral("%1/%2").arg(QLatin1String(entityName(entity))).arg(row);
}

std::optional<PersistentId> PersistentId::fromString(const QString& text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    const QString name = text.left(slash);
    bool ok = false;
    const qint64 row = text.mid(slash + 1).toLongLong(&ok);
    // The round trip through QString::number rejects any non-canonical row, so "TrackData/007"
    // fails while "TrackData/7" gives row 7.
    if (!ok || text.mid(slash + 1) != QString::number(row))
        return std::nullopt;
    for (Entity e : {Entity::Track, Entity::Album, Entity::Artist, Entity::Genre}) {
        if (name == QLatin1String(entityName(e)))
            return PersistentId(e, row);
    }
    return std::nullopt;
}
