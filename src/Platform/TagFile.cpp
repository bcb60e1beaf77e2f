/*
 * Reads one audio file's duration, sample rate, metadata and embedded pictures. OpenedFile opens
 * the path once and tells the format from the content. Raw AAC goes to libavformat by path. Every
 * other known format goes to the matching TagLib class, which reads through a DescriptorStream
 * over that same descriptor. All tags the file holds are merged into one map of upper-case keys,
 * the earliest tag winning for each key, and applyFields copies that map onto TagFile's members; a
 * missing duration or sample rate is then asked of libavformat.
 */
#include "Platform/TagFile.h"

#include "Platform/FFmpegLog.h"

#include "Platform/ContentSniffer.h"

#include <QFile>
#include <QHash>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace {

using Format = ContentSniffer::Format;

// Metadata keys (upper case) with the first value of each.
using Fields = QHash<QString, QString>;

QString toQString(const TagLib::String& text)
{
    // to8Bit(true) yields UTF-8, so text outside Latin-1 survives the trip into QString.
    return QString::fromStdString(text.to8Bit(true));
}

QByteArray toQByteArray(const TagLib::ByteVector& bytes)
{
    // The bytes are copied, so the result outlives the TagLib file it came from.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Adds the keys of map that fields does not hold yet, so earlier tags win.
void addFields(Fields& fields, const TagLib::PropertyMap& map)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Upper-casing makes "Title" in one tag and "TITLE" in another the same key, so only the
        // first tag's value is kept.
        const QString key = toQString(it->first).toUpper();
        // A key without values is a frame present with empty text (ID3v2 reads those so).
        if (!fields.contains(key))
            fields.insert(key, it->second.isEmpty() ? QStringLiteral("") : toQString(it->second.front()));
    }
}

// The stream is borrowed, so it must outlive the returned file. Adts and Unknown yield null
// because TagLib is not used for them. With readProperties false, audio properties are skipped, as
// firstPicture does.
std::unique_ptr<TagLib::File> openTagLib(Format format, TagLib::IOStream* stream, bool readProperties)
{
    const auto style = TagLib::AudioProperties::Average;
    // The shared frame factory is passed only to the classes whose files can carry ID3v2 frames.
    auto* frames = TagLib::ID3v2::FrameFactory::instance();
    switch (format) {
    case Format::Mpeg: return std::make_unique<TagLib::MPEG::File>(stream, frames, readProperties, style);
    case Format::Flac: return std::make_unique<TagLib::FLAC::File>(stream, frames, readProperties, style);
    case Format::OggVorbis: return std::make_unique<TagLib::Ogg::Vorbis::File>(stream, readProperties, style);
    case Format::OggOpus: return std::make_unique<TagLib::Ogg::Opus::File>(stream, readProperties, style);
    case Format::OggFlac: return std::make_unique<TagLib::Ogg::FLAC::File>(stream, readProperties, style);
    case Format::OggSpeex: return std::make_unique<TagLib::Ogg::Speex::File>(stream, readProperties, style);
    case Format::Mp4: return std::make_unique<TagLib::MP4::File>(stream, readProperties, style);
    case Format::Aiff: return std::make_unique<TagLib::RIFF::AIFF::File>(stream, readProperties, style);
    case Format::Wav: return std::make_unique<TagLib::RIFF::WAV::File>(stream, readProperties, style);
    case Format::Ape: return std::make_unique<TagLib::APE::File>(stream, readProperties, style);
    case Format::Mpc: return std::make_unique<TagLib::MPC::File>(stream, readProperties, style);
    case Format::Adts:
    case Format::Unknown: break;
    }
    // Also reached for any enum value the switch does not list.
    return nullptr;
}

// A read-only stream over an open descriptor. TagLib's own file stream seeks and asks the
// file's length through stdio, one system call each; this one keeps the position and the length
// itself and reads through a small buffer with pread, so a tag read costs a few calls.
class DescriptorStream : public TagLib::IOStream
{
public:
    // Takes ownership of fd. The size is the one fstat gave at open, so the stream never sees the
    // file grow or shrink afterwards.
    DescriptorStream(QByteArray name, int fd, qint64 size) : m_name(std::move(name)), m_fd(fd), m_size(size) {}
    ~DescriptorStream() override { ::close(m_fd); }

    // Points into m_name, so it stays valid as long as the stream does.
    TagLib::FileName name() const override { return m_name.constData(); }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        // Clips the request to the bytes left. For example, with size 100, position 90 and length
        // 50, the count is 10; a position at or past the end gives 0 and an empty block.
        const qint64 count = std::min<qint64>(qint64(length), std::max<qint64>(0, m_size - m_position));
        if (count <= 0)
            return {};
        const qint64 end = m_position + count;
        // Refills only when the requested range does not lie wholly inside the bytes already
        // buffered.
        if (m_position < m_bufferStart || end > m_bufferStart + qint64(m_buffer.size())) {
            // A read larger than the buffer goes straight into the returned block and leaves the
            // buffer as it was.
            if (count > kBufferSize) {
                TagLib::ByteVector block(static_cast<unsigned int>(count));
                const qint64 got = readFully(block.data(), count, m_position);
                // A short read (end of file or error) trims the block, and the position advances
                // only by the bytes actually got.
                block.resize(static_cast<unsigned int>(got));
                m_position += got;
                return block;
            }
            m_buffer.resize(size_t(kBufferSize));
            m_bufferStart = m_position;
            // Shrinking to the bytes read keeps m_buffer.size() equal to the valid bytes. For
            // example, a refill at 10000 in a 12000-byte file holds 2000 bytes.
            m_buffer.resize(size_t(readFully(m_buffer.data(), kBufferSize, m_position)));
        }
        const qint64 offset = m_position - m_bufferStart;
        // Can be smaller than count when the refill came up short; the caller then gets fewer
        // bytes than it asked for.
        const qint64 available = std::min<qint64>(count, qint64(m_buffer.size()) - offset);
        if (available <= 0)
            return {};
        m_position += available;
        return TagLib::ByteVector(m_buffer.data() + offset, static_cast<unsigned int>(available));
    }

    // Writes, inserts and removals do nothing, matching readOnly() returning true.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    // The descriptor is open before the stream is built and closed only by its destructor, so the
    // stream is open for its whole life.
    bool isOpen() const override { return true; }

    void seek(long offset, Position from) override
    {
        // From the end counts from m_size, the length fixed at construction.
        const qint64 base = from == Beginning ? 0 : from == Current ? m_position : m_size;
        // As with stdio, a position before the start is refused; one past the end is allowed.
        if (base + offset >= 0)
            m_position = base + offset;
    }

    long tell() const override { return long(m_position); }
    long length() override { return long(m_size); }
    void truncate(long) override {}

private:
    static constexpr qint64 kBufferSize = 16 * 1024;

    // pread leaves the descriptor's offset alone, so m_position is the only position there is. It
    // retries on EINTR, stops at end of file or on any other error, and returns the bytes filled
    // so far.
    qint64 readFully(char* into, qint64 count, qint64 at) const
    {
        qint64 filled = 0;
        while (filled < count) {
            const ssize_t n = ::pread(m_fd, into + filled, size_t(count - filled), off_t(at + filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += n;
        }
        return filled;
    }

    const QByteArray m_name;
    const int m_fd;
    const qint64 m_size;
    qint64 m_position = 0;
    std::vector<char> m_buffer;
    // The file offset of m_buffer[0]; it is meaningful only while m_buffer is non-empty.
    qint64 m_bufferStart = 0;
};

// A regular file opened once for reading: its format is told from the descriptor that TagLib
// then reads.
struct OpenedFile
{
    Format format = Format::Unknown;
    std::unique_ptr<DescriptorStream> stream; // owns the descriptor once made

    // On failure, format stays Unknown and stream stays null. For Adts, format is set but stream
    // stays null, so callers must check the format before using the stream.
    explicit OpenedFile(const QString& path)
    {
        QByteArray name = QFile::encodeName(path);
        // O_CLOEXEC keeps the descriptor out of any child process started later.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info;
        // Directories, FIFOs and devices are refused here, and the same fstat supplies the size
        // the stream will use.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return;
        }
        // DescriptorStream reads with pread, so wherever sniff leaves the descriptor's offset does
        // not matter.
        format = ContentSniffer::sniff(fd);
        if (format == Format::Unknown || format == Format::Adts) {
            ::close(fd); // raw AAC is read by libavformat, which opens the file itself
            return;
        }
        // From here the stream owns fd and closes it.
        stream = std::make_unique<DescriptorStream>(std::move(name), fd, qint64(info.st_size));
    }
};

// The metadata of every tag the file holds, the format's main tag first.
Fields tagLibFields(TagLib::File& file)
{
    Fields fields;
    // The order of the addFields calls sets the priority, because earlier keys win. For MPEG it is
    // ID3v2 over APE over ID3v1; for FLAC it is Xiph comment over ID3v2 over ID3v1.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        if (mpeg->hasID3v2Tag())
            addFields(fields, mpeg->ID3v2Tag()->properties());
        if (mpeg->hasAPETag())
            addFields(fields, mpeg->APETag()->properties());
        if (mpeg->hasID3v1Tag())
            addFields(fields, mpeg->ID3v1Tag()->properties());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        if (flac->hasXiphComment())
            addFields(fields, flac->xiphComment()->properties());
        if (flac->hasID3v2Tag())
            addFields(fields, flac->ID3v2Tag()->properties());
        if (flac->hasID3v1Tag())
            addFields(fields, flac->ID3v1Tag()->properties());
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
        if (ape->hasAPETag())
            addFields(fields, ape->APETag()->properties());
        if (ape->hasID3v1Tag())
            addFields(fields, ape->ID3v1Tag()->properties());
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(&file)) {
        if (mpc->hasAPETag())
            addFields(fields, mpc->APETag()->properties());
        if (mpc->hasID3v1Tag())
            addFields(fields, mpc->ID3v1Tag()->properties());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
        if (wav->hasID3v2Tag())
            addFields(fields, wav->ID3v2Tag()->properties());
        if (wav->hasInfoTag())
            addFields(fields, wav->InfoTag()->properties());
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
        if (aiff->hasID3v2Tag())
            addFields(fields, aiff->tag()->properties());
    } else {
        // The remaining formats, such as Ogg and MP4, give their single tag through the file's own
        // property map.
        addFields(fields, file.properties());
    }
    return fields;
}

// What libavformat tells about a file: audio properties and metadata.
struct AvInfo
{
    // Each value stays unset when libavformat reports nothing usable for it.
    std::optional<double> duration;
    std::optional<double> sampleRate;
    Fields fields;
};

// Closes the context on every return path. avformat_close_input accepts a null context, so a
// failed open is covered too.
struct AvInput
{
    AVFormatContext* context = nullptr;
    ~AvInput() { avformat_close_input(&context); }
};

// Opens the file by path only (never as a URL) with the given demuxer.
bool openAv(AvInput& input, const QString& path, const char* demuxer)
{
    quietFFmpegLog();
    AVDictionary* options = nullptr;
    // The whitelist allows only the file protocol. The "file:" prefix keeps a path containing a
    // colon from being read as some other protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    // A null demuxer name finds no format and leaves the choice to libavformat's probing, as used
    // for Mpc.
    const int result = avformat_open_input(&input.context, url.constData(),
                                           av_find_input_format(demuxer), &options);
    // Freed whether or not the open succeeded; any options left unused end up here.
    av_dict_free(&options);
    return result >= 0;
}

// Maps libavformat's generic metadata names onto the keys applyFields reads, e.g. "album_artist"
// to "ALBUMARTIST" and "track" to "TRACKNUMBER". Every other name is only upper-cased.
QString avKey(const char* key)
{
    const QString upper = QString::fromUtf8(key).toUpper();
    if (upper == u"ALBUM_ARTIST")
        return QStringLiteral("ALBUMARTIST");
    if (upper == u"TRACK")
        return QStringLiteral("TRACKNUMBER");
    if (upper == u"DISC")
        return QStringLiteral("DISCNUMBER");
    if (upper == u"TBPM")
        return QStringLiteral("BPM");
    return upper;
}

std::optional<AvInfo> avInfo(const QString& path, const char* demuxer)
{
    AvInput input;
    // Stream info is read so that codec parameters and durations are filled in before they are
    // used below.
    if (!openAv(input, path, demuxer) || avformat_find_stream_info(input.context, nullptr) < 0)
        return std::nullopt;
    AVFormatContext* context = input.context;

    AvInfo info;
    // A file with no audio stream yields none, even if it has metadata.
    const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0)
        return std::nullopt;
    const AVStream* stream = context->streams[audio];
    if (stream->codecpar->sample_rate > 0)
        info.sampleRate = stream->codecpar->sample_rate;
    // The container duration, in AV_TIME_BASE units, comes first: 183500000 gives 183.5 s.
    // Otherwise the stream's duration is scaled by its time base: 8092350 at 1/44100 also gives
    // 183.5 s.
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        info.duration = context->duration / double(AV_TIME_BASE);
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
        info.duration = stream->duration * av_q2d(stream->time_base);

    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop walks the whole
    // dictionary, keeping the first value per key as addFields does.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = avKey(entry->key);
        if (!info.fields.contains(key))
            info.fields.insert(key, QString::fromUtf8(entry->value));
    }
    return info;
}

// Opening is enough here: attached pictures appear as streams marked AV_DISPOSITION_ATTACHED_PIC,
// whose packet holds the image. The first such stream with data wins.
std::optional<QByteArray> avFirstPicture(const QString& path, const char* demuxer)
{
    AvInput input;
    if (!openAv(input, path, demuxer))
        return std::nullopt;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        const AVStream* stream = input.context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0)
            return QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data),
                              stream->attached_pic.size);
    }
    return std::nullopt;
}

// TagLib reports an unknown length or rate as 0. That becomes none here, which lets TagFile::open
// try libavformat instead.
std::optional<double> finitePositive(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    // Trimmed, so " 7 " parses as 7; "7a" and "" give none.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// "n" or "n/total".
std::pair<std::optional<qint64>, std::optional<qint64>> parsePosition(const std::optional<QString>& text)
{
    if (!text)
        return {};
    // Examples: "3/12" gives (3, 12), "3" gives (3, none), "/12" gives (none, 12) and "3/" gives
    // (3, none).
    const qsizetype slash = text->indexOf(u'/');
    if (slash < 0)
        return {parseInteger(*text), std::nullopt};
    return {parseInteger(text->left(slash)), parseInteger(text->mid(slash + 1))};
}

// Whole beats per minute; a decimal value such as "120.00" is rounded.
std::optional<qint64> parseBpm(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    if (auto whole = parseInteger(*text))
        return whole;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    // The bound keeps llround within the range of long long. "119.5" rounds to 120, since llround
    // rounds halves away from zero.
    if (!ok || !std::isfinite(value) || std::abs(value) > 1e15)
        return std::nullopt;
    return std::llround(value);
}

std::optional<QString> field(const Fields& fields, const char* key)
{
    const auto it = fields.constFind(QString::fromLatin1(key));
    if (it == fields.constEnd())
        return std::nullopt;
    // A key present with empty text yields an empty string, not none, so an empty frame stays
    // distinguishable from a missing one.
    return *it;
}

void applyFields(TagFile& tags, const Fields& fields)
{
    // Every member is assigned, so keys absent from fields leave the members none.
    tags.title = field(fields, "TITLE");
    tags.artist = field(fields, "ARTIST");
    tags.album = field(fields, "ALBUM");
    tags.albumArtist = field(fields, "ALBUMARTIST");
    tags.genre = field(fields, "GENRE");
    tags.composer = field(fields, "COMPOSER");
    tags.comment = field(fields, "COMMENT");
    if (!tags.comment)
        tags.comment = field(fields, "DESCRIPTION");
    tags.releaseDate = field(fields, "DATE");

    const auto [track, trackTotal] = parsePosition(field(fields, "TRACKNUMBER"));
    tags.trackNumber = track;
    tags.trackTotal = trackTotal;
    // TRACKTOTAL is used only when TRACKNUMBER had no "/total" part. For example, TRACKNUMBER "5"
    // with TRACKTOTAL "10" gives 5 of 10.
    if (!tags.trackTotal)
        if (auto total = field(fields, "TRACKTOTAL"))
            tags.trackTotal = parseInteger(*total);

    const auto [disc, discTotal] = parsePosition(field(fields, "DISCNUMBER"));
    tags.discNumber = disc;
    tags.discTotal = discTotal;
    if (!tags.discTotal)
        if (auto total = field(fields, "DISCTOTAL"))
            tags.discTotal = parseInteger(*total);

    tags.bpm = parseBpm(field(fields, "BPM"));
}

std::optional<QByteArray> firstNonEmpty(const QList<QByteArray>& pictures)
{
    // Empty pictures are skipped, so a later entry of the list can be the one returned.
    for (const QByteArray& picture : pictures)
        if (!picture.isEmpty())
            return picture;
    return std::nullopt;
}

QList<QByteArray> id3v2Pictures(TagLib::ID3v2::Tag* tag)
{
    QList<QByteArray> pictures;
    if (!tag)
        return pictures;
    const auto& frames = tag->frameListMap();
    // Only APIC frames are looked at. The dynamic_cast skips any frame under that id that is not
    // an AttachedPictureFrame.
    const auto it = frames.find("APIC");
    if (it == frames.end())
        return pictures;
    for (TagLib::ID3v2::Frame* frame : it->second)
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            pictures.append(toQByteArray(picture->picture()));
    return pictures;
}

QList<QByteArray> xiphPictures(TagLib::Ogg::XiphComment* comment)
{
    QList<QByteArray> pictures;
    // A null comment yields an empty list; this happens when the cast in tagLibPictures finds no
    // Xiph comment.
    if (comment)
        for (TagLib::FLAC::Picture* picture : comment->pictureList())
            pictures.append(toQByteArray(picture->data()));
    return pictures;
}

// The APE "Cover Art (Front)" item: a description, a NUL, then the image bytes.
QList<QByteArray> apePictures(TagLib::APE::Tag* tag)
{
    if (!tag)
        return {};
    const auto& items = tag->itemListMap();
    const auto it = items.find("COVER ART (FRONT)");
    if (it == items.end() || it->second.type() != TagLib::APE::Item::Binary)
        return {};
    const QByteArray data = toQByteArray(it->second.binaryData());
    const qsizetype nul = data.indexOf('\0');
    // For example, "cover.jpg", a NUL, then JPEG bytes yields just the JPEG bytes. An item with no
    // NUL yields nothing.
    if (nul < 0)
        return {};
    return {data.mid(nul + 1)};
}

QList<QByteArray> tagLibPictures(TagLib::File& file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file))
        return mpeg->hasID3v2Tag() ? id3v2Pictures(mpeg->ID3v2Tag()) : QList<QByteArray>();
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file))
        return wav->hasID3v2Tag() ? id3v2Pictures(wav->ID3v2Tag()) : QList<QByteArray>();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file))
        return aiff->hasID3v2Tag() ? id3v2Pictures(aiff->tag()) : QList<QByteArray>();
    // FLAC picture blocks come before pictures in the Xiph comment, so firstNonEmpty prefers them.
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        QList<QByteArray> pictures;
        for (TagLib::FLAC::Picture* picture : flac->pictureList())
            pictures.append(toQByteArray(picture->data()));
        if (flac->hasXiphComment())
            pictures += xiphPictures(flac->xiphComment());
        return pictures;
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
        QList<QByteArray> pictures;
        // The key is checked first so that item() is only asked for a cover list that exists.
        if (mp4->tag() && mp4->tag()->contains("covr"))
            for (const auto& cover : mp4->tag()->item("covr").toCoverArtList())
                pictures.append(toQByteArray(cover.data()));
        return pictures;
    }
    if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file))
        return ape->hasAPETag() ? apePictures(ape->APETag()) : QList<QByteArray>();
    if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(&file))
        return mpc->hasAPETag() ? apePictures(mpc->APETag()) : QList<QByteArray>();
    // Ogg FLAC lands here rather than in the FLAC branch, because its TagLib class derives from
    // Ogg::File, not FLAC::File.
    if (auto* ogg = dynamic_cast<TagLib::Ogg::File*>(&file))
        return xiphPictures(dynamic_cast<TagLib::Ogg::XiphComment*>(ogg->tag()));
    return {};
}

// Returns libavformat demuxer short names; "mov" is the demuxer that handles MP4.
const char* demuxerFor(Format format)
{
    switch (format) {
    case Format::Adts: return "aac";
    case Format::OggVorbis:
    case Format::OggOpus:
    case Format::OggFlac:
    case Format::OggSpeex: return "ogg";
    case Format::Mpeg: return "mp3";
    case Format::Flac: return "flac";
    case Format::Mp4: return "mov";
    case Format::Aiff: return "aiff";
    case Format::Wav: return "wav";
    case Format::Ape: return "ape";
    case Format::Mpc: return nullptr; // probed: SV7 and SV8 have separate demuxers
    case Format::Unknown: break;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<TagFile> TagFile::open(const QString& path)
{
    // opened holds the descriptor until return. The TagLib file made below reads through it and,
    // being declared later, is destroyed first.
    const OpenedFile opened(path);
    const Format format = opened.format;
    if (format == Format::Unknown)
        return nullptr;

    auto tags = std::make_unique<TagFile>();
    tags->m_path = path;

    // ADTS is read wholly by libavformat, so a failure there makes the whole open fail.
    if (format == Format::Adts) {
        const auto info = avInfo(path, demuxerFor(format));
        if (!info)
            return nullptr;
        tags->duration = info->duration ? finitePositive(*info->duration) : std::nullopt;
        tags->sampleRate = info->sampleRate ? finitePositive(*info->sampleRate) : std::nullopt;
        applyFields(*tags, info->fields);
        return tags;
    }

    const auto file = openTagLib(format, opened.stream.get(), true);
    // A file TagLib finds invalid, or one without audio properties, yields null even when its tags
    // could be read.
    if (!file || !file->isValid() || !file->audioProperties())
        return nullptr;
    const TagLib::AudioProperties* properties = file->audioProperties();
    // Milliseconds to seconds: 183500 gives 183.5.
    tags->duration = finitePositive(properties->lengthInMilliseconds() / 1000.0);
    tags->sampleRate = finitePositive(properties->sampleRate());
    applyFields(*tags, tagLibFields(*file));

    // libavformat opens the path a second time only when one of the two values is missing. Only
    // its audio values are taken here, not its metadata.
    if (!tags->duration || !tags->sampleRate) {
        if (const auto info = avInfo(path, demuxerFor(format))) {
            if (!tags->duration && info->duration)
                tags->duration = finitePositive(*info->duration);
            if (!tags->sampleRate && info->sampleRate)
                tags->sampleRate = finitePositive(*info->sampleRate);
        }
    }
    return tags;
}

std::optional<QByteArray> TagFile::firstPicture() const
{
    // The path is opened again, so the result reflects the file as it is now; a file removed since
    // open() yields none.
    const OpenedFile opened(m_path);
    const Format format = opened.format;
    if (format == Format::Unknown)
        return std::nullopt;
    if (format == Format::Adts)
        return avFirstPicture(m_path, demuxerFor(format));

    // Audio properties are not read, since only the tags are needed.
    const auto file = openTagLib(format, opened.stream.get(), false);
    if (!file || !file->isValid())
        return std::nullopt;
    return firstNonEmpty(tagLibPictures(*file));
}
