#pragma once

#include <QString>

#include <memory>

// An audio file opened for decoding (its first audio stream); what a file player loads.
class PlaybackFile
{
public:
    // Null on any failure: missing file, unknown format, no audio stream.
    static std::unique_ptr<PlaybackFile> open(const QString& path);
    ~PlaybackFile();

    const QString& path() const { return m_path; }

private:
    PlaybackFile() = default;
    QString m_path;
};
