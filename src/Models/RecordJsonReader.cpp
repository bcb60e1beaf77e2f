#include "Models/RecordJsonReader.h"

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/Track.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Unsure
{
};

class Reader
{
public:
    Reader(const char* begin, const char* end) : p(begin), e(end) {}

    void ws()
    {
        while (p != e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    bool peek(char c)
    {
        ws();
        return p != e && *p == c;
    }
    void expect(char c)
    {
        if (!peek(c))
            throw Unsure{};
        ++p;
    }
    bool atEnd()
    {
        ws();
        return p == e;
    }
    bool literal(const char* word)
    {
        const size_t n = std::strlen(word);
        if (size_t(e - p) < n || std::memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }
    bool null()
    {
        ws();
        return literal("null");
    }
    bool boolean()
    {
        ws();
        if (literal("true"))
            return true;
        if (literal("false"))
            return false;
        throw Unsure{};
    }

    // The raw UTF-8 of a string token, simple escapes resolved into the scratch buffer.
    std::string_view rawString()
    {
        expect('"');
        const char* start = p;
        while (p != e && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        if (p != e && *p == '"')
            return std::string_view(start, size_t(p++ - start));
        scratch.assign(start, size_t(p - start));
        while (p != e && *p != '"') {
            const auto c = static_cast<unsigned char>(*p++);
            if (c < 0x20)
                throw Unsure{};
            if (c != '\\') {
                scratch.push_back(char(c));
                continue;
            }
            if (p == e)
                throw Unsure{};
            switch (*p++) {
            case '"': scratch.push_back('"'); break;
            case '\\': scratch.push_back('\\'); break;
            case '/': scratch.push_back('/'); break;
            case 'b': scratch.push_back('\b'); break;
            case 'f': scratch.push_back('\f'); break;
            case 'n': scratch.push_back('\n'); break;
            case 'r': scratch.push_back('\r'); break;
            case 't': scratch.push_back('\t'); break;
            case 'u': unicodeEscape(); break;
            default: throw Unsure{};
            }
        }
        if (p == e)
            throw Unsure{};
        ++p;
        return scratch;
    }

    // \uXXXX outside the surrogates, as UTF-8; pairs are left to the JSON library.
    void unicodeEscape()
    {
        if (e - p < 4)
            throw Unsure{};
        unsigned code = 0;
        for (int i = 0; i < 4; ++i, ++p) {
            const char c = *p;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                throw Unsure{};
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            throw Unsure{};
        if (code < 0x80) {
            scratch.push_back(char(code));
        } else if (code < 0x800) {
            scratch.push_back(char(0xC0 | (code >> 6)));
            scratch.push_back(char(0x80 | (code & 0x3F)));
        } else {
            scratch.push_back(char(0xE0 | (code >> 12)));
            scratch.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            scratch.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    QString string()
    {
        const std::string_view raw = rawString();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
        if (decoder.hasError())
            throw Unsure{};
        return text;
    }

    std::string_view numberToken()
    {
        ws();
        const char* start = p;
        if (p != e && *p == '-')
            ++p;
        const char* digits = p;
        while (p != e && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits || (*digits == '0' && p - digits > 1))
            throw Unsure{};
        if (p != e && *p == '.') {
            const char* fraction = ++p;
            while (p != e && *p >= '0' && *p <= '9')
                ++p;
            if (p == fraction)
                throw Unsure{};
        }
        if (p != e && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != e && (*p == '+' || *p == '-'))
                ++p;
            const char* exponent = p;
            while (p != e && *p >= '0' && *p <= '9')
                ++p;
            if (p == exponent)
                throw Unsure{};
        }
        return std::string_view(start, size_t(p - start));
    }

    qint64 integer()
    {
        const std::string_view token = numberToken();
        if (token.find_first_of(".eE") != std::string_view::npos)
            throw Unsure{};
        qint64 value = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || end != token.data() + token.size())
            throw Unsure{};
        return value;
    }

    double number()
    {
        const std::string_view token = numberToken();
        double value = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            throw Unsure{};
        return value;
    }

    PersistentId id()
    {
        const std::string_view raw = rawString();
        const size_t slash = raw.find('/');
        if (slash == std::string_view::npos)
            throw Unsure{};
        const std::string_view name = raw.substr(0, slash);
        const std::string_view row = raw.substr(slash + 1);
        for (auto entity : {PersistentId::Entity::Track, PersistentId::Entity::Album, PersistentId::Entity::Artist,
                            PersistentId::Entity::Genre}) {
            if (name != PersistentId::entityName(entity))
                continue;
            qint64 value = 0;
            const auto [end, ec] = std::from_chars(row.data(), row.data() + row.size(), value);
            // Only the canonical number text, as QString::number writes it.
            if (ec != std::errc() || end != row.data() + row.size() || row.empty()
                || (row[0] == '0' && row.size() > 1) || (row.size() > 1 && row[0] == '-' && row[1] == '0'))
                throw Unsure{};
            return PersistentId(entity, value);
        }
        throw Unsure{};
    }

    QUuid uuid()
    {
        const std::string_view raw = rawString();
        if (raw.size() != 36)
            throw Unsure{};
        const QUuid uuid = QUuid::fromString(QLatin1StringView(raw.data(), qsizetype(raw.size())));
        if (uuid.isNull() && raw != "00000000-0000-0000-0000-000000000000")
            throw Unsure{};
        return uuid;
    }

    // Calls field(key) for each key of an object; a key met twice is unsure.
    template <typename Field>
    void object(Field&& field)
    {
        expect('{');
        if (peek('}')) {
            ++p;
            return;
        }
        quint32 seen = 0;
        for (;;) {
            const std::string_view key = rawString();
            expect(':');
            const int bit = field(key);
            if (bit < 0 || (seen & (1u << bit)))
                throw Unsure{};
            seen |= 1u << bit;
            if (peek(',')) {
                ++p;
                continue;
            }
            expect('}');
            return;
        }
    }

    Track track();
    Artist artist();
    Album album();
    Genre genre();
    QList<Track> tracks();

    const char* p;
    const char* e;
    std::string scratch;
};

template <typename T>
void readOptional(Reader& r, std::optional<T>& target, T (Reader::*read)())
{
    if (r.null())
        target.reset();
    else
        target = (r.*read)();
}

template <typename T>
void readRecord(Reader& r, Indirect<T>& target, T (Reader::*read)())
{
    if (r.null())
        target.reset();
    else
        target = Indirect<T>((r.*read)());
}

constexpr int requiredBits(int count)
{
    return (1 << count) - 1;
}

Track Reader::track()
{
    Track t;
    Track::Fields& f = t.edit();
    std::optional<QString> filePath;
    quint32 required = 0;
    object([&](std::string_view key) -> int {
        static constexpr const char* keys[] = {"id", "uuid", "filePath", "title", "artist", "composer",
                                               "album", "albumArtist", "trackNumber", "trackTotal",
                                               "discNumber", "discTotal", "duration", "bpm", "sampleRate",
                                               "releaseDate", "comment", "genre"};
        int index = 0;
        while (index < 18 && key != keys[index])
            ++index;
        switch (index) {
        case 0: f.id = id(); required |= 1; break;
        case 1: f.uuid = uuid(); required |= 2; break;
        case 2: f.filePath = string(); required |= 4; break;
        case 3: readOptional(*this, f.title, &Reader::string); break;
        case 4: readRecord(*this, f.artist, &Reader::artist); break;
        case 5: readOptional(*this, f.composer, &Reader::string); break;
        case 6: readRecord(*this, f.album, &Reader::album); break;
        case 7: readRecord(*this, f.albumArtist, &Reader::artist); break;
        case 8: readOptional(*this, f.trackNumber, &Reader::integer); break;
        case 9: readOptional(*this, f.trackTotal, &Reader::integer); break;
        case 10: readOptional(*this, f.discNumber, &Reader::integer); break;
        case 11: readOptional(*this, f.discTotal, &Reader::integer); break;
        case 12: readOptional(*this, f.duration, &Reader::number); break;
        case 13: readOptional(*this, f.bpm, &Reader::integer); break;
        case 14: readOptional(*this, f.sampleRate, &Reader::number); break;
        case 15: readOptional(*this, f.releaseDate, &Reader::string); break;
        case 16: readOptional(*this, f.comment, &Reader::string); break;
        case 17: readRecord(*this, f.genre, &Reader::genre); break;
        default: return -1;
        }
        return index;
    });
    if (required != requiredBits(3))
        throw Unsure{};
    return t;
}

QList<Track> Reader::tracks()
{
    QList<Track> list;
    expect('[');
    if (peek(']')) {
        ++p;
        return list;
    }
    for (;;) {
        list.append(track());
        if (peek(',')) {
            ++p;
            continue;
        }
        expect(']');
        return list;
    }
}

template <typename T>
T named(Reader& r)
{
    T value;
    quint32 required = 0;
    r.object([&](std::string_view key) -> int {
        if (key == "id") {
            value.id = r.id();
            required |= 1;
            return 0;
        }
        if (key == "uuid") {
            value.uuid = r.uuid();
            required |= 2;
            return 1;
        }
        if (key == "name") {
            value.name = r.string();
            required |= 4;
            return 2;
        }
        if (key == "tracks") {
            value.tracks = r.tracks();
            required |= 8;
            return 3;
        }
        return -1;
    });
    if (required != requiredBits(4))
        throw Unsure{};
    return value;
}

Artist Reader::artist()
{
    return named<Artist>(*this);
}

Genre Reader::genre()
{
    return named<Genre>(*this);
}

Album Reader::album()
{
    Album value;
    quint32 required = 0;
    object([&](std::string_view key) -> int {
        if (key == "id") {
            value.id = id();
            required |= 1;
            return 0;
        }
        if (key == "uuid") {
            value.uuid = uuid();
            required |= 2;
            return 1;
        }
        if (key == "title") {
            value.title = string();
            required |= 4;
            return 2;
        }
        if (key == "compilation") {
            value.compilation = boolean();
            required |= 8;
            return 3;
        }
        if (key == "tracks") {
            value.tracks = tracks();
            required |= 16;
            return 4;
        }
        if (key == "albumArtist") {
            readRecord(*this, value.albumArtist, &Reader::artist);
            return 5;
        }
        return -1;
    });
    if (required != requiredBits(5))
        throw Unsure{};
    return value;
}

template <typename T>
std::optional<T> readWhole(const QByteArray& bytes, T (Reader::*read)())
{
    try {
        Reader r(bytes.constBegin(), bytes.constEnd());
        T value = (r.*read)();
        if (!r.atEnd())
            return std::nullopt;
        return value;
    } catch (const Unsure&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<Track> RecordJsonReader::readTrack(const QByteArray& bytes)
{
    return readWhole(bytes, &Reader::track);
}

std::optional<Artist> RecordJsonReader::readArtist(const QByteArray& bytes)
{
    return readWhole(bytes, &Reader::artist);
}

std::optional<Album> RecordJsonReader::readAlbum(const QByteArray& bytes)
{
    return readWhole(bytes, &Reader::album);
}

std::optional<Genre> RecordJsonReader::readGenre(const QByteArray& bytes)
{
    return readWhole(bytes, &Reader::genre);
}
