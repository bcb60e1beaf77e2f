#include "Platform/ContentSniffer.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>

namespace {

using Format = ContentSniffer::Format;

// How far past the leading ID3v2 tags a first audio frame is looked for.
constexpr qint64 kFrameSearchWindow = 64 * 1024;
constexpr int kMaxId3Tags = 8;

quint8 byteAt(const QByteArray& data, qsizetype i)
{
    return static_cast<quint8>(data.at(i));
}

QByteArray readAt(int fd, qint64 pos, qint64 count)
{
    if (pos < 0 || count <= 0)
        return {};
    QByteArray data(count, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < count) {
        const ssize_t n = ::pread(fd, data.data() + filled, size_t(count - filled), off_t(pos + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    data.truncate(filled);
    return data;
}

// Size of the ID3v2 tag at the start of data (header, body and footer), or 0 when there is none.
qint64 id3v2Size(const QByteArray& data)
{
    if (data.size() < 10 || !data.startsWith("ID3"))
        return 0;
    if (byteAt(data, 3) == 0xFF || byteAt(data, 4) == 0xFF)
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (byteAt(data, i) & 0x80)
            return 0;
        size = (size << 7) | byteAt(data, i);
    }
    const bool hasFooter = byteAt(data, 5) & 0x10;
    return 10 + size + (hasFooter ? 10 : 0);
}

// Length in bytes of the MPEG audio frame whose header starts data, or 0 when it is no valid header.
qint64 mpegFrameLength(const QByteArray& data, qsizetype at)
{
    if (data.size() - at < 4)
        return 0;
    const quint8 b1 = byteAt(data, at + 1), b2 = byteAt(data, at + 2);
    if (byteAt(data, at) != 0xFF || (b1 & 0xE0) != 0xE0)
        return 0;
    const int version = (b1 >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (b1 >> 1) & 3;   // 1: III, 2: II, 3: I, 0: reserved
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    const int padding = (b2 >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;

    static constexpr std::array<std::array<int, 15>, 5> bitrates {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // V1 L1
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // V1 L2
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // V1 L3
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // V2 L1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // V2 L2, L3
    }};
    static constexpr std::array<int, 3> rates {44100, 48000, 32000};

    const bool v1 = version == 3;
    const int table = v1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const qint64 bitrate = bitrates[table][bitrateIndex] * 1000LL;
    const qint64 rate = rates[rateIndex] >> (v1 ? 0 : (version == 2 ? 1 : 2));
    if (layer == 3)
        return (12 * bitrate / rate + padding) * 4;
    if (layer == 1 && !v1)
        return 72 * bitrate / rate + padding;
    return 144 * bitrate / rate + padding;
}

// Length in bytes of the ADTS frame whose header starts data, or 0 when it is no valid header.
qint64 adtsFrameLength(const QByteArray& data, qsizetype at)
{
    if (data.size() - at < 7)
        return 0;
    if (byteAt(data, at) != 0xFF || (byteAt(data, at + 1) & 0xF6) != 0xF0)
        return 0;
    if (((byteAt(data, at + 2) >> 2) & 0xF) > 12)
        return 0;
    const qint64 length = ((byteAt(data, at + 3) & 3) << 11) | (byteAt(data, at + 4) << 3)
        | (byteAt(data, at + 5) >> 5);
    return length >= 7 ? length : 0;
}

// Whether two frame headers belong to one stream: the same sync, version, layer and rate bits.
bool sameStream(const QByteArray& data, qsizetype a, qsizetype b)
{
    return byteAt(data, a + 1) == byteAt(data, b + 1)
        && (byteAt(data, a + 2) & 0x0C) == (byteAt(data, b + 2) & 0x0C);
}

// Checks for an MPEG or ADTS frame at `at` within data, which holds the file from `base` on.
// A frame counts when the next frame follows it, or when the file ends before the next one.
Format frameAt(const QByteArray& data, qsizetype at, qint64 base, qint64 fileSize)
{
    for (const Format format : {Format::Adts, Format::Mpeg}) {
        const qint64 length
            = format == Format::Adts ? adtsFrameLength(data, at) : mpegFrameLength(data, at);
        if (length == 0)
            continue;
        const qint64 next = at + length;
        if (base + next + 4 > fileSize)
            return format;
        if (next + 4 > data.size())
            continue;
        const qint64 nextLength
            = format == Format::Adts ? adtsFrameLength(data, next) : mpegFrameLength(data, next);
        if (nextLength > 0 && sameStream(data, at, next))
            return format;
    }
    return Format::Unknown;
}

Format oggFormat(const QByteArray& head)
{
    // Page header: "OggS", version, type, granule (8), serial (4), sequence (4), CRC (4), segments.
    if (head.size() < 27)
        return Format::Unknown;
    const qsizetype packet = 27 + byteAt(head, 26);
    const QByteArray first = head.mid(packet, 8);
    if (first.startsWith("\x01vorbis"))
        return Format::OggVorbis;
    if (first.startsWith("OpusHead"))
        return Format::OggOpus;
    if (first.startsWith("\x7F" "FLAC"))
        return Format::OggFlac;
    if (first.startsWith("Speex   "))
        return Format::OggSpeex;
    return Format::Unknown;
}

Format containerFormat(const QByteArray& head)
{
    if (head.startsWith("fLaC"))
        return Format::Flac;
    if (head.startsWith("OggS"))
        return oggFormat(head);
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp")
        return Format::Mp4;
    if (head.size() >= 12 && head.startsWith("FORM")
        && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC"))
        return Format::Aiff;
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return Format::Wav;
    if (head.startsWith("MAC "))
        return Format::Ape;
    if (head.startsWith("MPCK") || head.startsWith("MP+"))
        return Format::Mpc;
    return Format::Unknown;
}

} // namespace

ContentSniffer::Format ContentSniffer::sniff(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Format::Unknown;
    const Format format = sniff(fd);
    ::close(fd);
    return format;
}

ContentSniffer::Format ContentSniffer::sniff(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return Format::Unknown;
    const qint64 fileSize = info.st_size;
    const int file = fd;

    // Leading ID3v2 tags (mp3, aac, and sometimes flac, ape or mpc carry them).
    qint64 pos = 0;
    bool tagged = false;
    for (int i = 0; i < kMaxId3Tags; ++i) {
        const qint64 size = id3v2Size(readAt(file, pos, 10));
        if (size == 0)
            break;
        pos += size;
        tagged = true;
    }
    if (pos >= fileSize)
        return Format::Unknown;

    // Large enough to hold two of the longest frames.
    const QByteArray head = readAt(file, pos, 20 * 1024);
    if (const Format format = containerFormat(head); format != Format::Unknown)
        return format;

    // Bare frames must start right at the beginning; behind a tag, padding or junk may precede them.
    const QByteArray window = tagged ? readAt(file, pos, kFrameSearchWindow) : head;
    const qsizetype end = tagged ? window.size() - 3 : std::min<qsizetype>(1, window.size() - 3);
    for (qsizetype at = 0; at < end; ++at) {
        if (byteAt(window, at) != 0xFF)
            continue;
        if (const Format format = frameAt(window, at, pos, fileSize); format != Format::Unknown)
            return format;
    }
    return Format::Unknown;
}
