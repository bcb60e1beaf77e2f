#pragma once

#include <QString>

// Tells an audio file's format from its first bytes, whatever its name says.
class ContentSniffer
{
public:
    enum class Format {
        Unknown,
        Mpeg,      // MPEG audio frames, possibly behind ID3v2 tags
        Adts,      // raw AAC in ADTS frames, possibly behind ID3v2 tags
        Flac,
        OggVorbis,
        OggOpus,
        OggFlac,
        OggSpeex,
        Mp4,
        Aiff,
        Wav,
        Ape,
        Mpc,
    };

    // Unknown when the file cannot be read or matches none of the formats.
    static Format sniff(const QString& path);
    // The same from an open file, read at explicit offsets (its file position is left alone).
    static Format sniff(int fd);
};
