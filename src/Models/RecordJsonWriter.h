#pragma once

#include <QByteArray>

class Track;
struct Artist;
struct Album;
struct Genre;

// Writes the JSON text of the value records straight into a buffer, without building a JSON
// tree first. The text is byte for byte what dumping the record's toJson() gives (compact
// form, non-ASCII characters unescaped).
class RecordJsonWriter
{
public:
    static QByteArray encode(const Track& track);
    static QByteArray encode(const Artist& artist);
    static QByteArray encode(const Album& album);
    static QByteArray encode(const Genre& genre);

    static void write(QByteArray& out, const Track& track);
    static void write(QByteArray& out, const Artist& artist);
    static void write(QByteArray& out, const Album& album);
    static void write(QByteArray& out, const Genre& genre);
};
