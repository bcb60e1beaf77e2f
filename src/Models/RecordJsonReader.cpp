/*
 * Reads the value records' JSON form (track, artist, album, genre) straight from UTF-8 bytes,
 * without building a JSON tree. Anything the reader does not accept throws Unsure, and readWhole
 * turns that into an empty result. Nested records are read through links. When a Sharing object is
 * given, a nested record whose UUID it already holds is taken from it and the rest of that object
 * is skipped; a newly read nested record is kept there. Object keys are tracked in a bitmask, so a
 * duplicate key fails.
 */
#include "Models/RecordJsonReader.h"

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/Track.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Thrown for anything the reader rejects or does not handle; readWhole catches it, so it never
// reaches the public readers.
struct Unsure
{
};

// Walks p forward toward e. rawString may return a view into scratch, which stays valid only until
// the next string is read, so callers convert it before reading further.
class Reader
{
public:
    Reader(const char* begin, const char* end, RecordJsonReader::Sharing* sharing)
        : p(begin), e(end), sharing(sharing)
    {
    }

    // Returned by an object's field callback: the record is known, the other members are skipped.
    static constexpr int Done = -2;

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
    // Skips no white space and does not look past the word, so "nullx" takes "null" and leaves the
    // "x" to fail at the next expect.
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
        // Fast path for a string with no escapes: the view points into the input bytes themselves.
        if (p != e && *p == '"')
            return std::string_view(start, size_t(p++ - start));
        // Slow path: copies the plain prefix, then decodes the rest into scratch up to the closing
        // quote.
        scratch.assign(start, size_t(p - start));
        while (p != e && *p != '"') {
            const auto c = static_cast<unsigned char>(*p++);
            // Raw control characters are not allowed inside JSON strings.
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
        // The input ended before the closing quote.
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
        // Surrogates are rejected, whether paired or lone.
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
        // Stateless decoding with an error check rejects invalid UTF-8 in the raw bytes, which the
        // escape handling does not check.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
        if (decoder.hasError())
            throw Unsure{};
        return text;
    }

    // Follows the JSON number grammar: "0" and "-0" pass, while "01", "-", "1." and "1e" fail.
    std::string_view numberToken()
    {
        ws();
        const char* start = p;
        if (p != e && *p == '-')
            ++p;
        const char* digits = p;
        while (p != e && *p >= '0' && *p <= '9')
            ++p;
        // p == digits is tested first, so *digits is never read when there are no digits.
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
        // Only plain integer tokens are accepted: "1e2" and "3.0" fail. from_chars reports
        // overflow, so 9223372036854775808 fails too.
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
        // An out-of-range token such as 1e400 fails here rather than reading as infinity.
        if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            throw Unsure{};
        return value;
    }

    // Applies the same canonical-text rule as PersistentId::fromString, working on the raw bytes.
    // from_chars takes no '+', and the extra tests reject "007", "-0" and an empty row. An unknown
    // entity name falls through to the final throw.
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

    // Same rule as JsonFields::requiredUuid: exactly 36 characters, and the only null allowed is
    // the all-zero text.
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
            // The record is known, so the remaining members are only checked for syntax and are
            // not read.
            if (bit == Done) {
                skipMembers();
                return;
            }
            // A repeated key returns the same bit again, so "title" given twice fails.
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

    // Steps over the rest of an object whose first members were read (a record taken from what
    // is held): strings, escapes, nesting and the characters between tokens are checked, the
    // values are not read.
    void skipMembers()
    {
        char closers[maxDepth + 1];
        int depth = 0;
        closers[0] = '}';
        while (p != e) {
            const auto c = static_cast<unsigned char>(*p++);
            if (c == '"') {
                skipStringBody();
            } else if (c == '{' || c == '[') {
                // The nesting limit keeps depth inside the fixed closers array.
                if (++depth > maxDepth)
                    throw Unsure{};
                closers[depth] = c == '{' ? '}' : ']';
            } else if (c == '}' || c == ']') {
                if (c != static_cast<unsigned char>(closers[depth]))
                    throw Unsure{};
                if (depth-- == 0)
                    return;
            } else if (!betweenStrings[c]) {
                throw Unsure{};
            }
        }
        throw Unsure{};
    }

    void skipStringBody()
    {
        for (;;) {
            if (p == e)
                throw Unsure{};
            const auto c = static_cast<unsigned char>(*p++);
            if (c == '"')
                return;
            if (c < 0x20)
                throw Unsure{};
            if (c != '\\')
                continue;
            if (p == e)
                throw Unsure{};
            switch (*p++) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
            case 'u':
                if (e - p < 4 || !std::all_of(p, p + 4, [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); }))
                    throw Unsure{};
                p += 4;
                break;
            default: throw Unsure{};
            }
        }
    }

    static constexpr int maxDepth = 32;
    // Characters of numbers, literals, separators and white space.
    static constexpr std::array<bool, 256> betweenStrings = [] {
        std::array<bool, 256> table{};
        for (char c : std::string_view("0123456789+-.eE truefalsn,:\t\n\r"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();

    Track track(bool nested = false);
    // Lets readWhole take a member with no arguments, since track takes a flag.
    Track topTrack() { return track(false); }
    Artist artist();
    Album album();
    template <typename Held>
    Album album(Held&& held);
    Genre genre();
    QList<Track> tracks();
    // A link inside another record: the held value of its UUID when there is one.
    Indirect<Artist> artistLink();
    Indirect<Album> albumLink();
    Indirect<Genre> genreLink();

    const char* p;
    const char* e;
    // May be null, in which case nothing is shared or kept.
    RecordJsonReader::Sharing* sharing;
    std::string scratch;
};

// A JSON null clears the field; any other value is read with the given member reader.
template <typename T>
void readOptional(Reader& r, std::optional<T>& target, T (Reader::*read)())
{
    if (r.null())
        target.reset();
    else
        target = (r.*read)();
}

template <typename T>
void readLink(Reader& r, Indirect<T>& target, Indirect<T> (Reader::*read)())
{
    if (r.null())
        target.reset();
    else
        target = (r.*read)();
}

// Mask of the low count bits: requiredBits(3) is 7 (id, uuid, filePath), and requiredBits(4) is
// 15.
constexpr int requiredBits(int count)
{
    return (1 << count) - 1;
}

Track Reader::track(bool nested)
{
    Track::Fields f;
    const Track* known = nullptr;
    int next = 0;
    std::optional<QString> filePath;
    quint32 required = 0;
    object([&](std::string_view key) -> int {
        static constexpr const char* keys[] = {"id", "uuid", "filePath", "title", "artist", "composer",
                                               "album", "albumArtist", "trackNumber", "trackTotal",
                                               "discNumber", "discTotal", "duration", "bpm", "sampleRate",
                                               "releaseDate", "comment", "genre"};
        // Keys usually come in the writer's order: try the one after the last first.
        int index = next < 18 && key == keys[next] ? next : 0;
        while (index < 18 && key != keys[index])
            ++index;
        next = index + 1;
        switch (index) {
        case 0: f.id = id(); required |= 1; break;
        case 1:
            f.uuid = uuid();
            required |= 2;
            // Only nested tracks are looked up. Returning Done drops any fields already read and
            // takes the held track instead.
            if (nested && sharing && (known = sharing->track(f.uuid)))
                return Done;
            break;
        case 2: f.filePath = string(); required |= 4; break;
        case 3: readOptional(*this, f.title, &Reader::string); break;
        case 4: readLink(*this, f.artist, &Reader::artistLink); break;
        case 5: readOptional(*this, f.composer, &Reader::string); break;
        case 6: readLink(*this, f.album, &Reader::albumLink); break;
        case 7: readLink(*this, f.albumArtist, &Reader::artistLink); break;
        case 8: readOptional(*this, f.trackNumber, &Reader::integer); break;
        case 9: readOptional(*this, f.trackTotal, &Reader::integer); break;
        case 10: readOptional(*this, f.discNumber, &Reader::integer); break;
        case 11: readOptional(*this, f.discTotal, &Reader::integer); break;
        case 12: readOptional(*this, f.duration, &Reader::number); break;
        case 13: readOptional(*this, f.bpm, &Reader::integer); break;
        case 14: readOptional(*this, f.sampleRate, &Reader::number); break;
        case 15: readOptional(*this, f.releaseDate, &Reader::string); break;
        case 16: readOptional(*this, f.comment, &Reader::string); break;
        case 17: readLink(*this, f.genre, &Reader::genreLink); break;
        default: return -1;
        }
        return index;
    });
    // A held track is returned even if "id" or "filePath" was never seen.
    if (known)
        return *known;
    if (required != requiredBits(3))
        throw Unsure{};
    Track t(std::move(f));
    // Only nested tracks are kept; a top-level track is returned without being stored.
    if (nested && sharing)
        sharing->keep(t);
    return t;
}

// An empty array gives an empty list. A trailing comma fails, because the next track's expect('{')
// meets ']'.
QList<Track> Reader::tracks()
{
    QList<Track> list;
    expect('[');
    if (peek(']')) {
        ++p;
        return list;
    }
    for (;;) {
        list.append(track(true));
        if (peek(',')) {
            ++p;
            continue;
        }
        expect(']');
        return list;
    }
}

// Reads an artist or a genre; `held` may end the read at the UUID with a value already held.
template <typename T, typename Held>
T named(Reader& r, Held&& held)
{
    T value;
    quint32 required = 0;
    bool known = false;
    r.object([&](std::string_view key) -> int {
        if (key == "id") {
            value.id = r.id();
            required |= 1;
            return 0;
        }
        if (key == "uuid") {
            value.uuid = r.uuid();
            required |= 2;
            if (held(value.uuid)) {
                known = true;
                return Reader::Done;
            }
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
    if (!known && required != requiredBits(4))
        throw Unsure{};
    return value;
}

// Never ends a read early; used for top-level records and whenever there is no sharing.
const auto noneHeld = [](const QUuid&) { return false; };

Artist Reader::artist()
{
    return named<Artist>(*this, noneHeld);
}

Genre Reader::genre()
{
    return named<Genre>(*this, noneHeld);
}

// A link inside another record: the held value of its UUID when there is one, else the value
// read, kept. `read` takes the test of a UUID that ends the read early.
template <typename T, typename Read>
Indirect<T> sharedLink(Reader& r, Read read, Indirect<T> (RecordJsonReader::Sharing::*heldOf)(const QUuid&))
{
    if (!r.sharing)
        return Indirect<T>(read(noneHeld));
    Indirect<T> held;
    T value = read([&](const QUuid& uuid) { return bool(held = (r.sharing->*heldOf)(uuid)); });
    return held ? held : r.sharing->keep(Indirect<T>(std::move(value)));
}

Indirect<Artist> Reader::artistLink()
{
    return sharedLink(*this, [this](auto&& held) { return named<Artist>(*this, held); },
                      &RecordJsonReader::Sharing::artist);
}

Indirect<Genre> Reader::genreLink()
{
    return sharedLink(*this, [this](auto&& held) { return named<Genre>(*this, held); },
                      &RecordJsonReader::Sharing::genre);
}

Indirect<Album> Reader::albumLink()
{
    return sharedLink(*this, [this](auto&& held) { return album(held); }, &RecordJsonReader::Sharing::album);
}

Album Reader::album()
{
    return album(noneHeld);
}

// Requires id, uuid, title, compilation and tracks (mask 31). albumArtist is optional and is not
// in the mask.
template <typename Held>
Album Reader::album(Held&& held)
{
    Album value;
    quint32 required = 0;
    bool known = false;
    object([&](std::string_view key) -> int {
        if (key == "id") {
            value.id = id();
            required |= 1;
            return 0;
        }
        if (key == "uuid") {
            value.uuid = uuid();
            required |= 2;
            if (held(value.uuid)) {
                known = true;
                return Done;
            }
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
            readLink(*this, value.albumArtist, &Reader::artistLink);
            return 5;
        }
        return -1;
    });
    if (!known && required != requiredBits(5))
        throw Unsure{};
    return value;
}

// The whole input must be one value with only white space after it, so `{...}x` gives nullopt.
template <typename T>
std::optional<T> readWhole(const QByteArray& bytes, RecordJsonReader::Sharing* sharing, T (Reader::*read)())
{
    try {
        Reader r(bytes.constBegin(), bytes.constEnd(), sharing);
        T value = (r.*read)();
        if (!r.atEnd())
            return std::nullopt;
        return value;
    } catch (const Unsure&) {
        return std::nullopt;
    }
}

} // namespace

// The top-level record is never taken from sharing: topTrack passes nested as false, and the other
// readers use noneHeld. Records nested inside it may be.
std::optional<Track> RecordJsonReader::readTrack(const QByteArray& bytes, Sharing* sharing)
{
    return readWhole<Track>(bytes, sharing, &Reader::topTrack);
}

std::optional<Artist> RecordJsonReader::readArtist(const QByteArray& bytes, Sharing* sharing)
{
    return readWhole<Artist>(bytes, sharing, &Reader::artist);
}

std::optional<Album> RecordJsonReader::readAlbum(const QByteArray& bytes, Sharing* sharing)
{
    return readWhole<Album>(bytes, sharing, &Reader::album);
}

std::optional<Genre> RecordJsonReader::readGenre(const QByteArray& bytes, Sharing* sharing)
{
    return readWhole<Genre>(bytes, sharing, &Reader::genre);
}
