#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The tag reader's result for one audio file: audio properties and metadata, read in one go.
// A tag that is absent is none; a tag present with empty text stays empty text.
class TagFile
{
public:
    // Null when the file is missing, unreadable, or its content is no supported format.
    static std::unique_ptr<TagFile> open(const QString& path);

    // Audio properties.
    std::optional<double> duration;   // seconds
    std::optional<double> sampleRate; // hertz

    // Metadata.
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<QString> comment;
    std::optional<QString> releaseDate;
    std::optional<qint64> trackNumber;
    std::optional<qint64> trackTotal;
    std::optional<qint64> discNumber;
    std::optional<qint64> discTotal;
    std::optional<qint64> bpm;

    const QString& path() const { return m_path; }

    // The encoded bytes of the first embedded picture the file yields (the file is read again),
    // or none when it carries no picture.
    std::optional<QByteArray> firstPicture() const;

private:
    QString m_path;
};
