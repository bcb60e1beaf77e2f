/*
 * Tests TagFile::open against audio fixtures of each accepted format, checking text tags, number
 * fields, duration, sample rate and the embedded cover. Helpers compare a TagFile with the values
 * every tagged fixture shares, with no metadata at all, or with a cover fixture that must decode
 * as a 32 by 32 image. Other tests build files in a temporary folder: spliced, cut short, bare
 * headers or retagged through TagLib. Open must then give null or sane values and never crash.
 * firstPicture must give nothing once the file is removed, so it depends on the file still being
 * there after open.
 */
#include "Platform/TagFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <gtest/gtest.h>

using TestSupport::fixture;

namespace {

// Which cover fixture a file embeds; None means the file carries no picture.
enum class Cover { None, Jpeg, Png };

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which then fails the byte comparison in
    // expectCover instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray coverBytes(Cover cover)
{
    switch (cover) {
    case Cover::Jpeg: return readAll(fixture(QStringLiteral("cover.jpg")));
    case Cover::Png: return readAll(fixture(QStringLiteral("cover.png")));
    case Cover::None: break;
    }
    // Cover::None leaves the switch and gives an empty array.
    return {};
}

void expectCover(const TagFile& tags, Cover cover)
{
    const auto picture = tags.firstPicture();
    if (cover == Cover::None) {
        EXPECT_FALSE(picture.has_value());
        return;
    }
    ASSERT_TRUE(picture.has_value());
    // The picture must match the fixture byte for byte, so it is returned as stored and not
    // re-encoded.
    EXPECT_EQ(*picture, coverBytes(cover));
    const QImage image = QImage::fromData(*picture);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
}

// Values written into every tagged fixture; the number fields are optionals, so each comparison
// also requires the field to be present.
void expectCommonTags(const TagFile& tags)
{
    EXPECT_EQ(tags.artist, QStringLiteral("Test Artist"));
    EXPECT_EQ(tags.album, QStringLiteral("Test Album"));
    EXPECT_EQ(tags.albumArtist, QStringLiteral("Test Album Artist"));
    EXPECT_EQ(tags.genre, QStringLiteral("Test Genre"));
    EXPECT_EQ(tags.composer, QStringLiteral("Test Composer"));
    EXPECT_EQ(tags.comment, QStringLiteral("Test Comment"));
    EXPECT_EQ(tags.releaseDate, QStringLiteral("2021-04-05"));
    EXPECT_EQ(tags.trackNumber, 3);
    EXPECT_EQ(tags.trackTotal, 12);
    EXPECT_EQ(tags.discNumber, 1);
    EXPECT_EQ(tags.discTotal, 2);
    EXPECT_EQ(tags.bpm, 120);
}

// Every metadata field must be absent (no value), not present and empty.
void expectNoMetadata(const TagFile& tags)
{
    EXPECT_FALSE(tags.title);
    EXPECT_FALSE(tags.artist);
    EXPECT_FALSE(tags.album);
    EXPECT_FALSE(tags.albumArtist);
    EXPECT_FALSE(tags.genre);
    EXPECT_FALSE(tags.composer);
    EXPECT_FALSE(tags.comment);
    EXPECT_FALSE(tags.releaseDate);
    EXPECT_FALSE(tags.trackNumber);
    EXPECT_FALSE(tags.trackTotal);
    EXPECT_FALSE(tags.discNumber);
    EXPECT_FALSE(tags.discTotal);
    EXPECT_FALSE(tags.bpm);
}

// Durations are compared within 0.12 s; an expected 1.0 accepts anything from 0.88 to 1.12.
void expectAbout(const std::optional<double>& seconds, double expected)
{
    ASSERT_TRUE(seconds.has_value());
    EXPECT_NEAR(*seconds, expected, 0.12);
}

// One fixture per accepted format: its file name, the sample rate in Hz it must report, and which
// cover it embeds.
struct TaggedCase
{
    const char* file;
    double sampleRate;
    Cover cover;
};

// Shared by ReadsEveryAcceptedFormat and DamagedFilesNeverCrash, which cuts each of these files
// short.
const TaggedCase kTaggedCases[] = {
    {"tagged.aac", 16000, Cover::Jpeg},
    {"tagged.aif", 8000, Cover::None},
    {"tagged.aiff", 8000, Cover::Png},
    {"tagged.alac", 8000, Cover::None},
    {"tagged.ape", 8000, Cover::Jpeg},
    {"tagged.flac", 8000, Cover::Png},
    {"tagged.m4a", 16000, Cover::Jpeg},
    {"tagged.mp3", 16000, Cover::Jpeg},
    {"tagged.mpc", 32000, Cover::Png},
    {"tagged.oga", 8000, Cover::Png},
    {"tagged.ogg", 16000, Cover::Jpeg},
    {"tagged.opus", 48000, Cover::Png},
    {"tagged.wav", 8000, Cover::Jpeg},
};

} // namespace

TEST(TagFileTest, ReadsEveryAcceptedFormat)
{
    for (const TaggedCase& c : kTaggedCases) {
        SCOPED_TRACE(c.file);
        const QString path = fixture(QString::fromUtf8(c.file));
        const auto tags = TagFile::open(path);
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->path(), path);
        // Takes the text after the last dot, so "tagged.m4a" gives "m4a" and the expected title
        // "Tagged m4a".
        const QString extension = QString::fromUtf8(c.file).section(u'.', -1);
        EXPECT_EQ(tags->title, QStringLiteral("Tagged ") + extension);
        expectCommonTags(*tags);
        expectAbout(tags->duration, 1.0);
        EXPECT_EQ(tags->sampleRate, c.sampleRate);
        expectCover(*tags, c.cover);
    }
}

TEST(TagFileTest, FileWithoutTagsHasOnlyAudioProperties)
{
    const auto tags = TagFile::open(fixture(QStringLiteral("no-tags.mp3")));
    ASSERT_TRUE(tags);
    expectNoMetadata(*tags);
    expectAbout(tags->duration, 1.0);
    EXPECT_EQ(tags->sampleRate, 16000);
    EXPECT_FALSE(tags->firstPicture());
}

TEST(TagFileTest, TakesDurationFromLibavformatWhenTagLibHasNone)
{
    // TagLib reports no length for this file, yet a duration near 1 s is still required.
    const auto tags = TagFile::open(fixture(QStringLiteral("ogg-flac-no-length.oga")));
    ASSERT_TRUE(tags);
    expectNoMetadata(*tags);
    expectAbout(tags->duration, 1.0);
    EXPECT_EQ(tags->sampleRate, 8000);
}

TEST(TagFileTest, EmptyTextTagsStayEmptyText)
{
    for (const char* name : {"empty-tags.mp3", "empty-tags.m4a"}) {
        SCOPED_TRACE(name);
        const auto tags = TagFile::open(fixture(QString::fromUtf8(name)));
        ASSERT_TRUE(tags);
        // Fields present but empty must come back as empty strings, while fields the file lacks
        // stay without a value.
        EXPECT_EQ(tags->title, QString());
        EXPECT_EQ(tags->artist, QString());
        EXPECT_EQ(tags->album, QString());
        EXPECT_EQ(tags->genre, QString());
        EXPECT_FALSE(tags->albumArtist);
        EXPECT_FALSE(tags->composer);
        EXPECT_FALSE(tags->trackNumber);
        EXPECT_FALSE(tags->bpm);
    }
}

TEST(TagFileTest, ReadsNonAsciiNamesAndTags)
{
    // Both the file name and the tag text hold non-ASCII characters, so the path must reach the
    // file system correctly encoded.
    const auto tags = TagFile::open(fixture(QStringLiteral("Café del Mar – ñ.mp3")));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, QStringLiteral("Café"));
    EXPECT_EQ(tags->artist, QStringLiteral("Ñandú Ørsted"));
    EXPECT_EQ(tags->albumArtist, QStringLiteral("Ñandú Ørsted"));
    EXPECT_EQ(tags->album, QStringLiteral("Café del Mar"));
    EXPECT_EQ(tags->genre, QStringLiteral("Música Électro"));
    EXPECT_EQ(tags->composer, QStringLiteral("Zoë"));
    EXPECT_EQ(tags->comment, QStringLiteral("Ça va – ñ"));
    EXPECT_EQ(tags->trackNumber, 3);
    EXPECT_FALSE(tags->firstPicture());
}

TEST(TagFileTest, FormatComesFromContentNotName)
{
    // MP4 content under an .mp3 name must still give the MP4 tags and cover.
    const auto tags = TagFile::open(fixture(QStringLiteral("mp4-named.mp3")));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, QStringLiteral("Disguised mp4"));
    expectCommonTags(*tags);
    EXPECT_EQ(tags->sampleRate, 16000);
    expectCover(*tags, Cover::Jpeg);
}

TEST(TagFileTest, AudioCutShortStillReadsItsTags)
{
    // Tags must survive even though the audio after them is cut short.
    const auto tags = TagFile::open(fixture(QStringLiteral("truncated.mp3")));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, QStringLiteral("Truncated"));
    expectCommonTags(*tags);
    EXPECT_EQ(tags->sampleRate, 16000);
}

TEST(TagFileTest, ReadsPlaybackSines)
{
    const struct
    {
        const char* file;
        double seconds;
        double sampleRate;
    } cases[] = {
        {"sine-440.flac", 3.0, 44100},    {"sine-880.flac", 3.0, 44100},
        {"sine-440-1s.mp3", 1.0, 44100},  {"sine-440-1s.ogg", 1.0, 44100},
        {"sine-440-1s.m4a", 1.0, 44100},  {"sine-440-1s.opus", 1.0, 48000},
    };
    // Duration and sample rate are checked here, not tags; the .opus file must report 48000 Hz
    // while the others report 44100 Hz.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto tags = TagFile::open(fixture(QString::fromUtf8(c.file)));
        ASSERT_TRUE(tags);
        expectAbout(tags->duration, c.seconds);
        EXPECT_EQ(tags->sampleRate, c.sampleRate);
    }
}

// Files put together from fixture parts: an ID3v2 tag in front of other content, padding between
// the tag and the first audio frame, and bare ADTS frames without any tag.
TEST(TagFileTest, LooksPastLeadingId3Tags)
{
    const QByteArray mp3 = readAll(fixture(QStringLiteral("tagged.mp3")));
    const QByteArray aac = readAll(fixture(QStringLiteral("tagged.aac")));
    // An ID3v2 header is 10 bytes, and bytes 6 to 9 hold the tag size with 7 bits each. For
    // example, bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the tag with its header spans 267
    // bytes.
    const auto id3Size = [](const QByteArray& data) {
        qint64 size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | (static_cast<quint8>(data.at(i)) & 0x7F);
        return 10 + size;
    };
    const QByteArray mp3Tag = mp3.left(id3Size(mp3));
    // The MP3 fixture is split into its leading tag and the audio frames after it, so the parts
    // can be recombined below.
    const QByteArray mp3Audio = mp3.mid(id3Size(mp3));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };

    {
        SCOPED_TRACE("junk between tag and frames");
        const auto tags = TagFile::open(write(QStringLiteral("padded.mp3"),
                                              mp3Tag + QByteArray(700, '\0') + "junk" + mp3Audio));
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->title, QStringLiteral("Tagged mp3"));
        EXPECT_EQ(tags->sampleRate, 16000);
        expectCover(*tags, Cover::Jpeg);
    }
    {
        SCOPED_TRACE("ID3v2 tag in front of FLAC");
        const auto tags = TagFile::open(
            write(QStringLiteral("id3.flac"), mp3Tag + readAll(fixture(QStringLiteral("tagged.flac")))));
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->title, QStringLiteral("Tagged flac"));
        EXPECT_EQ(tags->sampleRate, 8000);
        expectCover(*tags, Cover::Png);
    }
    {
        SCOPED_TRACE("tag followed by no audio frame");
        // A tag with nothing after it, or followed by 5000 bytes with no audio frame, must give
        // null.
        EXPECT_FALSE(TagFile::open(write(QStringLiteral("tag-only.mp3"), mp3Tag)));
        EXPECT_FALSE(TagFile::open(write(QStringLiteral("tag-junk.mp3"), mp3Tag + QByteArray(5000, 'x'))));
    }
    {
        SCOPED_TRACE("bare ADTS");
        // The AAC fixture with its leading tag cut off, leaving bare frames that must still give
        // audio properties.
        const auto tags = TagFile::open(write(QStringLiteral("bare.aac"), aac.mid(id3Size(aac))));
        ASSERT_TRUE(tags);
        expectNoMetadata(*tags);
        EXPECT_EQ(tags->sampleRate, 16000);
        expectAbout(tags->duration, 1.0);
        EXPECT_FALSE(tags->firstPicture());
    }
}

TEST(TagFileTest, UnreadableFilesGiveNull)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder with an audio file name must be rejected like any other unreadable path.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mp3")));
    const QString paths[] = {
        fixture(QStringLiteral("zero-byte.mp3")),
        fixture(QStringLiteral("random-bytes.flac")),
        fixture(QStringLiteral("truncated-tag.mp3")),
        fixture(QStringLiteral("does-not-exist.mp3")),
        dir.filePath(QStringLiteral("folder.mp3")),
        QString(),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(TagFile::open(path));
    }
}

// Every fixture cut at several points, and a few bare format headers: opening and reading the
// picture must never crash; what opens must give sane properties.
TEST(TagFileTest, DamagedFilesNeverCrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QPair<QString, QByteArray>> files;
    for (const TaggedCase& c : kTaggedCases) {
        const QByteArray data = readAll(fixture(QString::fromUtf8(c.file)));
        // Each fixture is cut to 4, 40 and 300 bytes, to a third of its size, and to all but its
        // last 100 bytes. Each piece is named after its cut and the fixture, as in
        // "40-tagged.mp3".
        for (const qsizetype cut : {qsizetype(4), qsizetype(40), qsizetype(300), data.size() / 3,
                                    data.size() - 100})
            files.append({QStringLiteral("%1-%2-%3").arg(cut).arg(QString::fromUtf8(c.file)),
                          data.left(cut)});
    }
    const QByteArray headers[] = {
        "ID3\x04\x00\x00\x7f\x7f\x7f\x7f",
        QByteArray("OggS\x00\x02", 6) + QByteArray(21, '\0') + "\x01",
        "fLaC",
        QByteArray("\x00\x00\x00\x1c" "ftypisom", 12),
        QByteArray("RIFF\xff\xff\xff\x7fWAVE", 12),
        QByteArray("FORM\x7f\xff\xff\xff" "AIFF", 12),
        "MAC \x96\x0f",
        "MPCK",
        "MP+",
        QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7),
        QByteArray("\xff\xfb\x90\x00", 4),
    };
    int index = 0;
    for (const QByteArray& header : headers)
        files.append({QStringLiteral("header-%1.mp3").arg(index++), header});

    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        // Only files that open are checked: a duration or sample rate, when present, must be
        // positive. The picture is read just to make sure reading it does not crash.
        if (const auto tags = TagFile::open(path)) {
            if (tags->duration) {
                EXPECT_GT(*tags->duration, 0);
            }
            if (tags->sampleRate) {
                EXPECT_GT(*tags->sampleRate, 0);
            }
            (void)tags->firstPicture();
        }
    }
}

TEST(TagFileTest, PictureIsNoneOnceTheFileIsGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("copy.mp3"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("tagged.mp3")), path));
    const auto tags = TagFile::open(path);
    ASSERT_TRUE(tags);
    // The file is removed after open succeeded, so firstPicture must cope with a file that is no
    // longer there.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(tags->firstPicture());
}

// Number and comment fields as tags commonly hold them, written into a copy of a FLAC fixture.
TEST(TagFileTest, ParsesNumberFields)
{
    // The fields written into the file, and the values TagFile must parse from them; a field with
    // no value must come out absent.
    struct Case
    {
        QList<QPair<const char*, const char*>> fields;
        std::optional<qint64> track, trackTotal, disc, discTotal, bpm;
        std::optional<QString> comment;
    };
    // Traced cases: " 04 / 10 " gives track 4 of 10 and "2/" gives disc 2 with no total. "x/2"
    // gives no disc but a total of 2, and "A1" or "fast" give nothing. With "5/8", the 8 wins over
    // TRACKTOTAL 99, and BPM "127.6" rounds to 128. DESCRIPTION fills the comment only when
    // COMMENT is absent.
    const Case cases[] = {
        {{{"TRACKNUMBER", "7"}, {"TRACKTOTAL", "9"}, {"DISCNUMBER", "2"}, {"DISCTOTAL", "3"}},
         7, 9, 2, 3, std::nullopt, std::nullopt},
        {{{"TRACKNUMBER", " 04 / 10 "}, {"DISCNUMBER", "2/"}}, 4, 10, 2, std::nullopt,
         std::nullopt, std::nullopt},
        {{{"TRACKNUMBER", "A1"}, {"DISCNUMBER", "x/2"}, {"BPM", "fast"}}, std::nullopt,
         std::nullopt, std::nullopt, 2, std::nullopt, std::nullopt},
        {{{"TRACKNUMBER", "5/8"}, {"TRACKTOTAL", "99"}, {"BPM", "127.6"}}, 5, 8, std::nullopt,
         std::nullopt, 128, std::nullopt},
        {{{"DESCRIPTION", "From description"}}, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, QStringLiteral("From description")},
        {{{"COMMENT", "From comment"}, {"DESCRIPTION", "From description"}}, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("From comment")},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const QString path = dir.filePath(QStringLiteral("case-%1.flac").arg(index++));
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("tagged.flac")), path));
        // Owner write permission is set so TagLib can save into the copy even if the fixture it
        // came from was read-only.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            TagLib::FLAC::File file(QFile::encodeName(path).constData());
            ASSERT_TRUE(file.isValid());
            TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
            // Every field a case may set is removed first, so only that case's fields remain;
            // TITLE is kept and checked below.
            for (const char* key : {"TRACKNUMBER", "TRACKTOTAL", "DISCNUMBER", "DISCTOTAL", "BPM",
                                    "COMMENT", "DESCRIPTION"})
                comment->removeFields(key);
            for (const auto& [key, value] : c.fields)
                comment->addField(key, TagLib::String(value, TagLib::String::UTF8));
            ASSERT_TRUE(file.save());
        }
        // The TagLib file was closed at the end of the block above, so the saved changes are
        // complete before TagFile reads the file.
        const auto tags = TagFile::open(path);
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->trackNumber, c.track);
        EXPECT_EQ(tags->trackTotal, c.trackTotal);
        EXPECT_EQ(tags->discNumber, c.disc);
        EXPECT_EQ(tags->discTotal, c.discTotal);
        EXPECT_EQ(tags->bpm, c.bpm);
        EXPECT_EQ(tags->comment, c.comment);
        EXPECT_EQ(tags->title, QStringLiteral("Tagged flac"));
    }
}
