/*
 * Tests the decoder that opens one audio file and returns interleaved stereo float frames at an
 * output rate that starts at 44100. Tests read through the helpers below, open many containers and
 * codecs, and compare duration, level, pitch and channel equality. Unreadable files, playlists and
 * references must give null, and odd names must be taken as plain paths. Seeks are checked against
 * the sine or against a full decode, and output-rate changes and the abort flag are tested last.
 */
#include "Platform/PlaybackFile.h"

#include "support/AudioSignals.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::fixture;

namespace {

// Reads 4096-frame blocks until one comes back short, so a length that is a multiple of 4096 ends
// with an empty read; n frames fill 2n floats.
std::vector<float> readAll(PlaybackFile& file)
{
    std::vector<float> out;
    std::vector<float> block(4096 * 2);
    while (true) {
        const int n = file.read(block.data(), 4096);
        out.insert(out.end(), block.begin(), block.begin() + n * 2);
        if (n < 4096)
            break;
    }
    return out;
}

// Shrinks to the frames actually returned, so a read past the end gives an empty vector.
std::vector<float> readFrames(PlaybackFile& file, int frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    out.resize(static_cast<size_t>(file.read(out.data(), frames)) * 2);
    return out;
}

// A failed ASSERT here only returns from this helper; the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(PlaybackFileTest, DecodesEveryFormatToStereoAtTheOutputRate)
{
    struct Case
    {
        const char* name;
        double duration;     // seconds, as the file states it
        double hz;
    };
    // Durations are as the files state them; the lossy ones run a little over 1 s.
    const Case cases[] = {
        {"sine-440.flac", 3.0, 440},       {"sine-880.flac", 3.0, 880},
        {"sine-440-1s.mp3", 1.04, 440},    {"sine-440-1s.ogg", 1.0, 440},
        {"sine-440-1s.m4a", 1.0, 440},     {"sine-440-1s.opus", 1.01, 440},
        {"tagged.aac", 1.08, 440},         {"tagged.aiff", 1.0, 440},
        {"tagged.alac", 1.0, 440},         {"tagged.ape", 1.0, 440},
        {"tagged.flac", 1.0, 440},         {"tagged.m4a", 1.0, 440},
        {"tagged.mp3", 1.08, 440},         {"tagged.mpc", 1.0, 440},
        {"tagged.oga", 1.0, 440},          {"tagged.ogg", 1.0, 440},
        {"tagged.opus", 1.01, 440},        {"tagged.wav", 1.0, 440},
        {"mp4-named.mp3", 1.0, 440},       {"Café del Mar – ñ.mp3", 1.08, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = PlaybackFile::open(fixture(QString::fromUtf8(c.name)));
        ASSERT_NE(file, nullptr);
        EXPECT_NEAR(file->duration(), c.duration, 0.1);
        EXPECT_EQ(file->outputRate(), 44100);
        const std::vector<float> audio = readAll(*file);
        EXPECT_TRUE(file->atEnd());
        // The decoded length matches the stated duration (lossy codecs pad a little).
        EXPECT_NEAR(audio.size() / 2 / 44100.0, c.duration, 0.1);
        // Amplitude 0.5, full level on both sides, also for the mono files.
        const size_t mid = audio.size() / 4 * 2;
        const std::vector<float> middle(audio.begin() + long(mid), audio.begin() + long(mid) + 8820);
        EXPECT_NEAR(AudioSignals::rms(middle), 0.5 / std::sqrt(2.0), 0.05);
        EXPECT_NEAR(AudioSignals::frequency(middle, 44100), c.hz, 10);
        // Samples 100 and 101 are the left and right of one frame.
        EXPECT_NEAR(middle[100], middle[101], 1e-3);   // left == right
    }
}

// A cut-short file yields the audio that is present and then reports its end.
TEST(PlaybackFileTest, TruncatedAudioPlaysWhatIsThere)
{
    auto file = PlaybackFile::open(fixture("truncated.mp3"));
    ASSERT_NE(file, nullptr);
    const std::vector<float> audio = readAll(*file);
    EXPECT_GT(audio.size(), 0u);
    EXPECT_TRUE(file->atEnd());
}

TEST(PlaybackFileTest, UnreadableFilesGiveNull)
{
    QTemporaryDir dir;
    const QString home = dir.path();
    writeFile(home + "/garbage.mp3", QByteArray(10000, 'x'));
    writeFile(home + "/no-extension", QByteArray("not audio at all\n"));
    // The list also includes a directory and an empty path.
    for (const QString& path :
         {fixture("does-not-exist.flac"), fixture("zero-byte.mp3"), fixture("random-bytes.flac"),
          fixture("truncated-tag.mp3"), home + "/garbage.mp3", home + "/no-extension",
          home /* a directory */, QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(PlaybackFile::open(path), nullptr);
    }
}

TEST(PlaybackFileTest, PlaylistsAndReferencesAreNeverFollowed)
{
    // Each of these would make a demuxer open another file or a network address.
    QTemporaryDir dir;
    const QString target = QFileInfo(fixture("sine-440.flac")).absoluteFilePath();
    const QList<QPair<QString, QByteArray>> files = {
        {"hls-url.mp3", "#EXTM3U\n#EXTINF:3,\nhttp://127.0.0.1:9/stream.mp3\n"},
        {"hls-file.mp3", "#EXTM3U\n#EXTINF:3,\nfile://" + target.toUtf8() + "\n"},
        {"hls-passwd.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\nfile:///etc/passwd\n"
                           "#EXT-X-ENDLIST\n"},
        {"concat.mp3", "ffconcat version 1.0\nfile '" + target.toUtf8() + "'\n"},
        {"plain-url.mp3", "http://127.0.0.1:9/stream.mp3\n"},
        {"plain-path.mp3", target.toUtf8() + "\n"},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name.toStdString());
        writeFile(dir.filePath(name), content);
        // open must give null for each, without reaching the file or address inside.
        EXPECT_EQ(PlaybackFile::open(dir.filePath(name)), nullptr);
    }
}

TEST(PlaybackFileTest, PathsAreTakenLiterallyNotAsUrls)
{
    QTemporaryDir dir;
    // Names that a URL parser or a protocol prefix would misread.
    for (const QString& name : {QStringLiteral("http:a.flac"), QStringLiteral("a?b#c%20.flac"),
                                QStringLiteral("pipe:0.flac")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(fixture("sine-440.flac"), path));
        auto file = PlaybackFile::open(path);
        ASSERT_NE(file, nullptr);
        EXPECT_NEAR(file->duration(), 3.0, 0.01);
    }
    // Relative paths go through the file system too.
    const QString previous = QDir::currentPath();
    // The relative name resolves against the current folder, which is restored afterwards.
    QDir::setCurrent(dir.path());
    EXPECT_NE(PlaybackFile::open(QStringLiteral("pipe:0.flac")), nullptr);
    QDir::setCurrent(previous);
}

TEST(PlaybackFileTest, SeekIsSampleAccurateOnLosslessAudio)
{
    auto file = PlaybackFile::open(fixture("sine-440.flac"));
    ASSERT_NE(file, nullptr);
    // The sine starts at phase 0 on frame 0.
    EXPECT_LT(AudioSignals::sineError(readFrames(*file, 2048), 0, 440, 44100), 1e-3);
    // Ends with frame 0 so that a seek back to the start is covered.
    for (const std::int64_t frame : {std::int64_t{1}, std::int64_t{44100}, std::int64_t{77777},
                                     std::int64_t{2} * 44100 + 12345, std::int64_t{0}}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(file->seek(frame));
        EXPECT_LT(AudioSignals::sineError(readFrames(*file, 2048), double(frame), 440, 44100), 1e-3);
    }
    // Beyond the end: nothing more to read.
    ASSERT_TRUE(file->seek(10 * 44100));
    EXPECT_TRUE(readFrames(*file, 1024).empty());
}

TEST(PlaybackFileTest, SeekLandsOnTheSameSampleAsDecodingFromTheStart)
{
    // Lossy and badly seekable formats: the audio after a seek equals the audio at that
    // position of a decode from the beginning.
    for (const char* name : {"sine-440-1s.mp3", "sine-440-1s.ogg", "sine-440-1s.m4a",
                             "sine-440-1s.opus", "tagged.oga", "tagged.mpc", "tagged.mp3",
                             "tagged.ape", "tagged.aac"}) {
        SCOPED_TRACE(name);
        auto file = PlaybackFile::open(fixture(name));
        ASSERT_NE(file, nullptr);
        const std::vector<float> whole = readAll(*file);
        // Seeks backwards on the second pass, and compares against frame×2 in the full decode.
        for (const int frame : {30000, 11025}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(file->seek(frame));
            const std::vector<float> after = readFrames(*file, 2048);
            // 2048 frames are 4096 floats; a short read would make the comparison meaningless.
            ASSERT_EQ(after.size(), 4096u);
            double worst = 0;
            for (size_t i = 0; i < after.size(); ++i)
                worst = std::max(worst, double(std::fabs(after[i] - whole[size_t(frame) * 2 + i])));
            EXPECT_LT(worst, 0.02);
        }
    }
}

TEST(PlaybackFileTest, OutputRateChangesResampleAndRestart)
{
    auto file = PlaybackFile::open(fixture("sine-440.flac"));
    ASSERT_NE(file, nullptr);
    readFrames(*file, 1000);
    file->setOutputRate(48000);
    EXPECT_EQ(file->outputRate(), 48000);
    const std::vector<float> audio = readAll(*file);
    // The whole 3 s comes out at the new rate, 144000 frames ± 100, so the change restarts reading
    // from the beginning.
    EXPECT_NEAR(audio.size() / 2.0, 3.0 * 48000, 100);
    EXPECT_NEAR(AudioSignals::frequency(audio, 48000), 440, 1);
    // Seek frames count at the output rate: 48000 is one second.
    ASSERT_TRUE(file->seek(48000));
    EXPECT_LT(AudioSignals::sineError(readFrames(*file, 2048), 48000, 440, 48000), 5e-3);
}

TEST(PlaybackFileTest, AbortFlagStopsReading)
{
    auto file = PlaybackFile::open(fixture("sine-440.flac"));
    ASSERT_NE(file, nullptr);
    // The flag is set before any read, so a one-second read must return less than it asked for.
    std::atomic<bool> abort{true};
    file->setAbortFlag(&abort);
    std::vector<float> block(44100 * 2);
    EXPECT_LT(file->read(block.data(), 44100), 44100);
}
