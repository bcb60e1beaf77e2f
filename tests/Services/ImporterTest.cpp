/*
 * Tests Importer in two parts. One is its folder walk: collectFiles, folderNamedIn and
 * supportedFormat. The other is importFiles, whose ImportStatusStream sends "started n", "progress
 * 1" to "progress n" and "done" while TrackService stores tracks in a RecordStore. The fixture
 * opens a store in a temporary folder, with a TrackService, an Importer, a reading StoreContext
 * and a log capture. The helpers turn a stream into text lines that are compared with normalRun.
 * Fault tests use StoreFaults, a connection that holds the write lock, a TrackServiceGate holding
 * the run until the test opens it, pipes that block a file read, and a child process killed
 * mid-run.
 */
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/TrackData.h"
#include "Services/Importer.h"
#include "Services/TrackService.h"
#include "support/OutputCapture.h"
#include "support/StoreFaults.h"
#include "support/TestChild.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"
#include "support/TrackServiceGate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <thread>

#include <sqlite3.h>

using namespace TestSupport;

namespace {

// Everything a stream delivered, as text: "started 3", "progress 1", ..., "done".
struct Collected
{
    // One text line per delivered value, in the order the values arrived.
    QStringList values;
    bool ended = false;
    // The end's error text. It stays empty when the stream ended normally or never ended.
    std::optional<QString> error;
};

QString describe(const ImporterStatus& status)
{
    switch (status.kind()) {
    case ImporterStatus::Kind::Started: return QStringLiteral("started %1").arg(status.count());
    case ImporterStatus::Kind::Progress: return QStringLiteral("progress %1").arg(status.count());
    case ImporterStatus::Kind::Done: return QStringLiteral("done");
    }
    // Reached only for a kind outside the three handled, which gives an empty line.
    return {};
}

// The values a normal run over n files sends, in order.
QStringList normalRun(int n)
{
    // For n = 2 the result is "started 2", "progress 1", "progress 2", "done". For n = 0 it is
    // only "started 0" and "done".
    QStringList values{QStringLiteral("started %1").arg(n)};
    for (int i = 1; i <= n; ++i)
        values << QStringLiteral("progress %1").arg(i);
    return values << QStringLiteral("done");
}

std::shared_ptr<Collected> consume(ImportStatusStream stream, QObject* context)
{
    auto collected = std::make_shared<Collected>();
    stream.consume(
        context, [collected](const ImporterStatus& s) { collected->values << describe(s); },
        [collected](const std::optional<QString>& error) {
            collected->ended = true;
            collected->error = error;
        });
    return collected;
}

// Binds the callbacks to a local context and waits for the end. If the wait times out, the EXPECT
// fails and what arrived so far is returned.
Collected collect(ImportStatusStream stream)
{
    QObject context;
    auto collected = consume(stream, &context);
    EXPECT_TRUE(waitUntil([&] { return collected->ended; }));
    return *collected;
}

void touch(const QString& path)
{
    // Creates the parent folders first. The ASSERT only returns from touch, so the caller goes on.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Fills the folder with three tagged files of different formats.
void copyThreeTaggedFiles(const QString& folder)
{
    // The copy results are not checked here.
    QDir().mkpath(folder);
    for (const char* ext : {"mp3", "flac", "ogg"})
        QFile::copy(fixture(QStringLiteral("tagged.") + QLatin1String(ext)),
                    folder + QStringLiteral("/tagged.") + QLatin1String(ext));
}

class ImporterTest : public ::testing::Test
{
protected:
    // Declared first because the members below build their paths from it. The store must likewise
    // precede the services, which are built from it in declaration order.
    QTemporaryDir dir;
    QString music = dir.filePath(QStringLiteral("Music"));
    std::shared_ptr<RecordStore> store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
    TrackService trackService{store};
    Importer importer{store, &trackService};
    StoreContext reader{store};
    LogCapture log;

    void SetUp() override { QDir().mkpath(music); }

    QString copyFixture(const QString& name, const QString& relativePath)
    {
        const QString path = music + QLatin1Char('/') + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(fixture(name), path)) << name.toStdString();
        return path;
    }

    qint64 trackCount() { return reader.count<TrackData>(); }

    // The prefix is escaped, so paths with characters that are special in a regular expression
    // match literally.
    QStringList messagesStartingWith(const QString& prefix) const
    {
        return log.messages().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    }
};

} // namespace

TEST(ImporterWalk, SupportedFormatsAreTheThirteenExtensions)
{
    QStringList formats;
    for (const char* format : Importer::supportedFormat)
        formats << QString::fromLatin1(format);
    // The exact list in its order, so adding, dropping or reordering a format fails here.
    EXPECT_EQ(formats, QStringList({"aac", "aif", "aiff", "alac", "ape", "flac", "m4a", "mp3", "mpc", "oga",
                                    "ogg", "opus", "wav"}));
}

TEST(ImporterWalk, CollectsRegularAudioFilesByTheWalkRules)
{
    QTemporaryDir root;
    const QString folder = root.path();
    struct Entry
    {
        const char* path;
        enum { File, Fifo, LinkToFile, LinkToFolder } kind;
        bool collected;
    };
    // Each row gives a path under the root, how to create it, and whether the walk must return it.
    // Hidden names, symbolic links, FIFOs, mismatched letter case and names without an extension
    // are all left out.
    const Entry entries[] = {
        {"a.mp3", Entry::File, true},
        {"b.MP3", Entry::File, false},             // extensions compare case-sensitively
        {"f.Flac", Entry::File, false},
        {"c.txt", Entry::File, false},
        {"mp3", Entry::File, false},               // no extension
        {"trailing.", Entry::File, false},
        {"x.tar.ogg", Entry::File, true},          // the last extension counts
        {".hidden.mp3", Entry::File, false},       // hidden file
        {".hiddendir/e.mp3", Entry::File, false},  // hidden folder is not entered
        {"sub/deeper/deepest/d.flac", Entry::File, true},
        {"sub/.g.wav", Entry::File, false},
        {"sub/h.opus", Entry::File, true},
        {"folder.mp3/inside.m4a", Entry::File, true}, // a folder is never collected, its files are
        {"link.mp3", Entry::LinkToFile, false},    // symbolic links are not taken...
        {"linked", Entry::LinkToFolder, false},    // ...nor followed
        {"pipe.mp3", Entry::Fifo, false},          // not a regular file
        {"Café – ñ.aiff", Entry::File, true},
    };
    QStringList expected;
    for (const Entry& e : entries) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(e.path);
        QDir().mkpath(QFileInfo(path).path());
        switch (e.kind) {
        case Entry::File: touch(path); break;
        // mkfifo makes a named pipe, which has an audio extension but is not a regular file.
        case Entry::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); break;
        case Entry::LinkToFile: ASSERT_TRUE(QFile::link(folder + "/a.mp3", path)); break;
        case Entry::LinkToFolder: ASSERT_TRUE(QFile::link(folder + "/sub", path)); break;
        }
        if (e.collected)
            expected << path;
    }
    // Both sides are sorted, so only the set of collected files is compared, not the walk order.
    std::sort(expected.begin(), expected.end());

    QStringList files = Importer::collectFiles(folder);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);

    // The folder may be given with a trailing slash, or be a symbolic link itself.
    QStringList viaSlash = Importer::collectFiles(folder + QLatin1Char('/'));
    std::sort(viaSlash.begin(), viaSlash.end());
    EXPECT_EQ(viaSlash, expected);
    QTemporaryDir other;
    const QString alias = other.filePath(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(folder, alias));
    // Paths found through the link start with the link's name rather than the root, so only the
    // count is compared.
    EXPECT_EQ(Importer::collectFiles(alias).size(), expected.size());
}

TEST(ImporterWalk, FolderThatCannotBeWalkedIsAnError)
{
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("file.mp3")));
    EXPECT_THROW(Importer::collectFiles(root.filePath(QStringLiteral("missing"))), FolderError);
    EXPECT_THROW(Importer::collectFiles(root.filePath(QStringLiteral("file.mp3"))), FolderError);
    // Against the two errors above, a real folder holding one audio file walks without error.
    EXPECT_TRUE(Importer::collectFiles(root.path()).size() == 1);

    // The error names the folder so that it can be found in it again, whatever the path holds.
    const QString odd = root.filePath(QStringLiteral("a (b) %1 [c]* does not exist. %2"));
    touch(root.filePath(QStringLiteral("a (b) %1 [c]* does not exist. %2.mp3")));
    for (const QString& path : {root.filePath(QStringLiteral("missing")), odd,
                                root.filePath(QStringLiteral("a (b) %1 [c]* does not exist. %2.mp3"))}) {
        SCOPED_TRACE(path.toStdString());
        try {
            Importer::collectFiles(path);
            ADD_FAILURE() << "no error";
        } catch (const FolderError& error) {
            EXPECT_EQ(Importer::folderNamedIn(error.description), path) << error.description.toStdString();
        }
    }
    // A message that names no folder gives an empty string.
    EXPECT_EQ(Importer::folderNamedIn(QStringLiteral("The store could not be saved.")), QString());
}

TEST(ImporterWalk, EntryWhoseTypeCannotBeReadIsReportedAndLeftOut)
{
    // A path beyond PATH_MAX: the folder can be listed, but the entry's own path is too long.
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("ok.mp3")));
    // fds[i] is the folder at depth i; kept open so the tree can be removed relative to them.
    std::vector<int> fds{::open(QFile::encodeName(root.path()).constData(), O_DIRECTORY | O_RDONLY)};
    ASSERT_GE(fds.back(), 0);
    const QByteArray component(200, 'd');
    QByteArray deepPath = QFile::encodeName(root.path());
    // Each level adds 201 bytes. The loop stops at 4000 bytes or more, so the final file's path,
    // with another 205 bytes, is longer than Linux's 4096-byte PATH_MAX.
    while (deepPath.size() < 4000) {
        ASSERT_EQ(::mkdirat(fds.back(), component.constData(), 0755), 0);
        fds.push_back(::openat(fds.back(), component.constData(), O_DIRECTORY | O_RDONLY));
        ASSERT_GE(fds.back(), 0);
        deepPath += '/' + component;
    }
    const QByteArray longName = QByteArray(200, 'n') + ".mp3";
    const int file = ::openat(fds.back(), longName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    // Removes the file and then each folder from the deepest up, always relative to the parent's
    // open descriptor, and closes the descriptors as it goes.
    const auto removeTree = qScopeGuard([&] {
        ::unlinkat(fds.back(), longName.constData(), 0);
        for (size_t i = fds.size() - 1; i > 0; --i) {
            ::close(fds[i]);
            ::unlinkat(fds[i - 1], component.constData(), AT_REMOVEDIR);
        }
        ::close(fds.front());
    });

    // The walk reports the unreadable entry on standard output, which is captured here for
    // comparison.
    OutputCapture output(STDOUT_FILENO);
    const QStringList files = Importer::collectFiles(root.path());
    const QString printed = QString::fromUtf8(output.bytes());
    EXPECT_EQ(files, QStringList{root.filePath(QStringLiteral("ok.mp3"))});
    const QString url = QUrl::fromLocalFile(QFile::decodeName(deepPath + '/' + longName)).toString(QUrl::FullyEncoded);
    // The expected line is the system's text for ENAMETOOLONG, a space, the entry's fully encoded
    // file URL, and a newline.
    EXPECT_EQ(printed, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)) + QLatin1Char(' ') + url + QLatin1Char('\n'));
}

TEST_F(ImporterTest, ImportsEveryFileAndLetsBadFilesFailAlone)
{
    QStringList good;
    for (const char* ext : {"aac", "aif", "aiff", "alac", "ape", "flac", "m4a", "mp3", "mpc", "oga", "ogg", "opus", "wav"})
        good << copyFixture(QStringLiteral("tagged.") + QLatin1String(ext), QStringLiteral("Album/tagged.") + QLatin1String(ext));
    // The truncated mp3 is expected to import, so it counts as good.
    good << copyFixture(QStringLiteral("truncated.mp3"), QStringLiteral("truncated.mp3"));
    QStringList bad;
    for (const char* name : {"zero-byte.mp3", "random-bytes.flac", "truncated-tag.mp3"})
        bad << copyFixture(QString::fromLatin1(name), QStringLiteral("Broken/") + QLatin1String(name));
    // An audio file with a .txt name is not collected, so it is neither counted nor stored.
    copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("notes.txt"));

    const Collected run = collect(importer.importFiles(music));
    // 14 good plus 3 bad files give 17 progress values. A file that fails is still counted and
    // does not stop the run.
    EXPECT_EQ(run.values, normalRun(int(good.size() + bad.size())));
    EXPECT_FALSE(run.error);
    EXPECT_EQ(trackCount(), good.size());
    for (const QString& path : good)
        EXPECT_TRUE(await(trackService.findExistingTrackWithPath(path))) << path.toStdString();

    const QStringList messages = log.messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first(), QStringLiteral("Scanning library at ") + music);
    // The warnings are waited for separately, since they may still be logged after the stream has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return messagesStartingWith(QStringLiteral("Could not import ")).size() == bad.size(); }));
    for (const QString& path : bad) {
        EXPECT_EQ(messagesStartingWith(QStringLiteral("Could not import ") + path + QLatin1Char(':')).size(), 1)
            << path.toStdString();
    }
    // entries() keeps the level marker, so this checks that every failure is logged as a warning.
    EXPECT_EQ(log.entries().filter(QStringLiteral("] [WARNING] Could not import ")).size(), bad.size());
}

TEST_F(ImporterTest, ReimportStoresNothingAndSkipsEveryFile)
{
    QStringList paths;
    for (const char* ext : {"mp3", "flac", "m4a", "ogg", "opus"})
        paths << copyFixture(QStringLiteral("tagged.") + QLatin1String(ext), QStringLiteral("x/tagged.") + QLatin1String(ext));
    // The first run stores every file without logging any skip.
    EXPECT_EQ(collect(importer.importFiles(music)).values, normalRun(5));
    EXPECT_EQ(trackCount(), 5);
    EXPECT_TRUE(messagesStartingWith(QStringLiteral("Skipping ")).isEmpty());

    // The second run reports the same values but stores nothing new and logs one "Skipping" line
    // per file.
    const Collected again = collect(importer.importFiles(music));
    EXPECT_EQ(again.values, normalRun(5));
    EXPECT_EQ(trackCount(), 5);
    ASSERT_TRUE(waitUntil([&] { return messagesStartingWith(QStringLiteral("Skipping ")).size() == 5; }));
    for (const QString& path : paths)
        EXPECT_EQ(log.messages().count(QStringLiteral("Skipping ") + path), 1);
}

TEST_F(ImporterTest, RunEndsAsTheFolderAllows)
{
    // An empty path: the stream ends at once, with no value and no log entry.
    Collected run = collect(importer.importFiles(QString()));
    EXPECT_TRUE(run.values.isEmpty());
    EXPECT_FALSE(run.error);
    EXPECT_TRUE(log.messages().isEmpty());

    // An existing folder without importable files: started 0, then done.
    run = collect(importer.importFiles(music));
    EXPECT_EQ(run.values, normalRun(0));
    EXPECT_FALSE(run.error);

    // A folder that is missing or not a folder: an error before started.
    copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("song.mp3"));
    for (const QString& path : {dir.filePath(QStringLiteral("nowhere")), music + QStringLiteral("/song.mp3")}) {
        SCOPED_TRACE(path.toStdString());
        run = collect(importer.importFiles(path));
        EXPECT_TRUE(run.values.isEmpty());
        ASSERT_TRUE(run.error);
        // The error text has to contain the path that was asked for.
        EXPECT_TRUE(run.error->contains(path));
    }
    EXPECT_EQ(trackCount(), 0);
}

TEST_F(ImporterTest, ConcurrentRunsKeepTheirOwnCounts)
{
    const QString other = dir.filePath(QStringLiteral("Other"));
    for (int i = 0; i < 6; ++i)
        copyFixture(QStringLiteral("no-tags.mp3"), QStringLiteral("%1.mp3").arg(i));
    for (int i = 0; i < 3; ++i) {
        QDir().mkpath(other);
        QFile::copy(fixture(QStringLiteral("no-tags.mp3")), other + QStringLiteral("/%1.mp3").arg(i));
    }
    QObject context;
    // All three runs start before any has ended. The third covers the same folder as the first,
    // yet each must report its own count.
    auto first = consume(importer.importFiles(music), &context);
    auto second = consume(importer.importFiles(other), &context);
    auto third = consume(importer.importFiles(music), &context);
    ASSERT_TRUE(waitUntil([&] { return first->ended && second->ended && third->ended; }));
    EXPECT_EQ(first->values, normalRun(6));
    EXPECT_EQ(second->values, normalRun(3));
    EXPECT_EQ(third->values, normalRun(6));
    // 6 + 3 = 9: the repeated run over the same folder adds no rows.
    EXPECT_EQ(trackCount(), 9);
}

TEST_F(ImporterTest, RunGoesOnWhenItsConsumerIsGone)
{
    for (int i = 0; i < 20; ++i)
        copyFixture(QStringLiteral("no-tags.mp3"), QStringLiteral("%1.mp3").arg(i));
    {
        QObject context;
        auto collected = consume(importer.importFiles(music), &context);
        ASSERT_TRUE(waitUntil([&] { return !collected->values.isEmpty(); }));
    } // the consumer goes away mid-run
    ASSERT_TRUE(waitUntil([&] { return trackCount() == 20; }));
    // Flushes deliveries still queued for the destroyed context before the next run is collected.
    QCoreApplication::processEvents();
    // A later run still reports normally.
    EXPECT_EQ(collect(importer.importFiles(music)).values, normalRun(20));
}

TEST_F(ImporterTest, FailedSaveCountsAsFinished)
{
    // Only the flac file's insert is expected to fail, judging by the refused warning checked
    // below.
    ASSERT_TRUE(StoreTestSupport::refuseTrackInserts(store->filePath()));
    copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("1.mp3"));
    const QString refused = copyFixture(QStringLiteral("tagged.flac"), QStringLiteral("2-refused.flac"));
    copyFixture(QStringLiteral("tagged.ogg"), QStringLiteral("3.ogg"));

    // The refused file still counts as progress and the run still ends with done.
    EXPECT_EQ(collect(importer.importFiles(music)).values, normalRun(3));
    EXPECT_EQ(trackCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return !messagesStartingWith(QStringLiteral("Could not import ") + refused).isEmpty(); }));
    EXPECT_TRUE(messagesStartingWith(QStringLiteral("Could not import ") + refused).first().contains(QStringLiteral("disk full")));
}

TEST_F(ImporterTest, FileWhoseNameIsNotUtf8IsReportedAndCounted)
{
    copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("good.mp3"));
    // Written by their raw names: no text names them. The folder that holds the second one is
    // still there: its file fails alone.
    const QByteArray rawFolder = QFile::encodeName(music) + "/bad-\xff\xfe";
    const QByteArray rawNames[] = {rawFolder + ".mp3", rawFolder + "/inside.mp3"};
    ASSERT_EQ(::mkdir(rawFolder.constData(), 0755), 0);
    // Removes the files and the folder by their raw names.
    const auto removeRawNames = qScopeGuard([&] { // which the temporary folder cannot name
        for (const QByteArray& rawName : rawNames)
            ::unlink(rawName.constData());
        ::rmdir(rawFolder.constData());
    });
    for (const QByteArray& rawName : rawNames) {
        const QByteArray bytes = StoreTestSupport::fileBytes(fixture(QStringLiteral("tagged.mp3")));
        const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }

    const Collected run = collect(importer.importFiles(music));
    // 3 = the good file plus the two raw-named files, all counted even though only one is stored.
    EXPECT_EQ(run.values, normalRun(3));
    EXPECT_FALSE(run.error);
    EXPECT_EQ(trackCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return messagesStartingWith(QStringLiteral("Could not import ")).size() == 2; }));
    for (const QString& warning : messagesStartingWith(QStringLiteral("Could not import ")))
        EXPECT_TRUE(warning.contains(QStringLiteral("/bad-"))) << warning.toStdString();
}

TEST_F(ImporterTest, FolderThatGoesAwayDuringTheRunEndsItWithAnError)
{
    // More files than are read ahead, so that some are read only after the folder went away.
    const int count = TrackServiceGate::filesReadAhead() + 16;
    const auto away = [](const QString& folder) { return folder + QStringLiteral("-away"); };
    const auto moveAway = [&](const QString& folder) { return QDir().rename(folder, away(folder)); };
    const auto moveBack = [&](const QString& folder) { return QDir().rename(away(folder), folder); };
    const auto remove = [](const QString& folder) { return QDir(folder).removeRecursively(); };
    // A drive unplugged from its mount point leaves an empty folder at the same path.
    const auto swap = [&](const QString& folder) { return moveAway(folder) && QDir().mkdir(folder); };
    const auto swapBack = [&](const QString& folder) { return QDir().rmdir(folder) && moveBack(folder); };
    // In each case the imported folder, or a subfolder inside it, is taken away after the run has
    // sent started. An empty bringBack means the files are not restored.
    const struct {
        const char* name;
        const char* subfolder; // the folder that goes away, inside the one imported; empty for that one
        std::function<bool(const QString&)> takeAway;
        std::function<bool(const QString&)> bringBack; // none when the files are gone for good
    } cases[] = {
        {"moved", "", moveAway, moveBack},
        {"removed", "", remove, {}},
        {"swapped", "", swap, swapBack},
        {"subfolder swapped", "Drive/Album", swap, swapBack},
        {"subfolder removed", "Drive/Album", remove, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        // `gone` is the folder that is taken away: the subfolder when one is named, otherwise the
        // imported folder itself.
        const QString gone = *c.subfolder ? folder + QLatin1Char('/') + QLatin1String(c.subfolder) : folder;
        QDir().mkpath(gone);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("no-tags.mp3")), gone + QStringLiteral("/%1.mp3").arg(i)));
        const qint64 before = trackCount();

        // The gate holds the run after it sends started. That lets the folder be taken away after
        // the walk but before the files are read.
        TrackServiceGate gate(trackService, dir.filePath(QStringLiteral("gate.mp3")));
        QObject context;
        auto collected = consume(importer.importFiles(folder), &context);
        ASSERT_TRUE(waitUntil([&] { return !collected->values.isEmpty(); }));
        EXPECT_EQ(collected->values.first(), QStringLiteral("started %1").arg(count));
        ASSERT_TRUE(c.takeAway(gone));
        gate.open();

        ASSERT_TRUE(waitUntil([&] { return collected->ended; }));
        EXPECT_FALSE(collected->values.contains(QStringLiteral("done")));
        ASSERT_TRUE(collected->error);
        // The error must name the folder that went away, which is the subfolder in the subfolder
        // cases, not the imported folder.
        EXPECT_EQ(Importer::folderNamedIn(*collected->error), gone) << collected->error->toStdString();
        // Some files could not be read, so fewer than `count` new rows exist.
        EXPECT_LT(trackCount() - before, count);

        // Once the folder is back, a new run imports every file once; without it, a new run over
        // a folder that is still there completes.
        if (c.bringBack) {
            ASSERT_TRUE(c.bringBack(gone));
            const Collected again = collect(importer.importFiles(folder));
            EXPECT_EQ(again.values, normalRun(count));
            EXPECT_FALSE(again.error);
            EXPECT_EQ(trackCount() - before, count);
        } else if (gone != folder) {
            const Collected again = collect(importer.importFiles(folder));
            EXPECT_EQ(again.values, normalRun(0));
            EXPECT_FALSE(again.error);
        }
    }
}

TEST(ImporterStoreFaults, StoreThatCannotSaveEndsTheRunWithItsError)
{
    TestSupport::StoreFaults faults; // before any store is opened
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("Music"));
    copyThreeTaggedFiles(music);

    // The SQLite result codes that are injected, each paired with the text the run's error must
    // contain.
    const struct {
        const char* name;
        int code;
        QString message;
    } cases[] = {
        {"disk full", SQLITE_FULL, QStringLiteral("database or disk is full")},
        {"write error", SQLITE_IOERR_WRITE, QStringLiteral("disk I/O error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = RecordStore::open(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".sqlite3")));
        TrackService trackService(store);
        Importer importer(store, &trackService);
        StoreContext reader(store);

        faults.failWith(c.code);
        const Collected failed = collect(importer.importFiles(music));
        // Faults are cleared right after the failed run, so the retry below runs against a working
        // store.
        faults.clear();
        // Files whose records waited for the failing commit may have been reported; never done.
        ASSERT_FALSE(failed.values.isEmpty());
        EXPECT_EQ(failed.values.first(), QStringLiteral("started 3"));
        EXPECT_FALSE(failed.values.contains(QStringLiteral("done")));
        ASSERT_TRUE(failed.error);
        EXPECT_TRUE(failed.error->contains(c.message)) << failed.error->toStdString();
        // No row survives a run whose commit failed.
        EXPECT_EQ(reader.count<TrackData>(), 0);

        // Once the store works again, the next run imports everything.
        const Collected again = collect(importer.importFiles(music));
        EXPECT_EQ(again.values, normalRun(3));
        EXPECT_FALSE(again.error);
        EXPECT_EQ(reader.count<TrackData>(), 3);
    }
}

TEST(ImporterStoreFaults, StoreLockedByAnotherConnectionEndsTheRunWithItsError)
{
    TestSupport::StoreFaults faults; // before any store is opened
    faults.hurryBusyWaits();         // the busy timeout runs out at once
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("Music"));
    copyThreeTaggedFiles(music);
    auto store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
    TrackService trackService(store);
    Importer importer(store, &trackService);
    StoreContext reader(store);

    // Another connection holds the store's write lock for the whole run.
    StoreContext other(store);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and this connection holds it until the
    // ROLLBACK after the run.
    other.prepare("BEGIN IMMEDIATE").exec();
    const Collected locked = collect(importer.importFiles(music));
    other.prepare("ROLLBACK").exec();
    ASSERT_FALSE(locked.values.isEmpty());
    EXPECT_EQ(locked.values.first(), QStringLiteral("started 3"));
    EXPECT_FALSE(locked.values.contains(QStringLiteral("done")));
    ASSERT_TRUE(locked.error);
    EXPECT_TRUE(locked.error->contains(QStringLiteral("database is locked"))) << locked.error->toStdString();
    // The locked run leaves no rows behind.
    EXPECT_EQ(reader.count<TrackData>(), 0);

    // Once the lock is let go, the next run imports everything.
    const Collected again = collect(importer.importFiles(music));
    EXPECT_EQ(again.values, normalRun(3));
    EXPECT_FALSE(again.error);
    EXPECT_EQ(reader.count<TrackData>(), 3);
}

TEST(ImporterStop, QuittingMidRunLetsTheImporterGo)
{
    // The file right after those read ahead becomes a pipe once the folder is walked: the run
    // cannot get past it until the test lets it, and more files follow it.
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("Music"));
    QDir().mkpath(music);
    // `blocked` is the index of the first file after those read ahead. There are 100 more files
    // after it.
    const int blocked = TrackServiceGate::filesReadAhead();
    const int count = blocked + 100;
    // Zero-padding to four digits keeps the text order equal to the number order; for example,
    // name(7) ends in "/0007.mp3".
    const auto name = [&](int i) { return music + QStringLiteral("/%1.mp3").arg(i, 4, 10, QLatin1Char('0')); };
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("no-tags.mp3")), name(i)));
    auto store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
    TrackService trackService(store);
    auto importer = std::make_unique<Importer>(store, &trackService);

    TrackServiceGate gate(trackService, dir.filePath(QStringLiteral("gate.mp3")));
    QObject context;
    auto collected = consume(importer->importFiles(music), &context);
    ASSERT_TRUE(waitUntil([&] { return !collected->values.isEmpty(); }));
    EXPECT_EQ(collected->values.first(), QStringLiteral("started %1").arg(count));
    // After the walk, the file at index `blocked` is replaced by a FIFO with the same name.
    const QByteArray pipe = QFile::encodeName(name(blocked));
    ASSERT_EQ(::unlink(pipe.constData()), 0);
    ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
    // Opening the pipe for writing as well lets every reader of it go (it reads no audio file).
    int pipeHolder = -1;
    const auto letPipeGo = [&] {
        if (pipeHolder < 0)
            pipeHolder = ::open(pipe.constData(), O_RDWR | O_CLOEXEC);
    };
    std::thread quitting;
    // Runs even when an ASSERT returns early. It releases the pipe so the blocked reader and the
    // stop can finish, and joins the thread, since destroying a joinable std::thread calls
    // std::terminate.
    const auto cleanUp = qScopeGuard([&] {
        letPipeGo();
        if (quitting.joinable())
            quitting.join();
        ::close(pipeHolder);
    });
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return collected->values.contains(QStringLiteral("progress 1")); }));

    // Quitting after the first progress: the files still queued are dropped.
    const QFuture<bool> queuedBehindTheRun = trackService.findExistingTrackWithPath(name(0));
    // stop runs on its own thread, so the test can see the cancellation and release the pipe while
    // stop is still under way.
    quitting = std::thread([&] { trackService.stop(); });
    ASSERT_TRUE(waitUntil([&] { return queuedBehindTheRun.isCanceled(); }));
    letPipeGo();
    ASSERT_GE(pipeHolder, 0);
    quitting.join();
    importer.reset(); // returns: the readers waiting for the dropped run are let go

    ASSERT_TRUE(waitUntil([&] { return collected->ended; }));
    EXPECT_FALSE(collected->values.contains(QStringLiteral("done")));
    // Stopping ends the stream without done and without an error.
    EXPECT_FALSE(collected->error);
    const qint64 stored = StoreContext(store).count<TrackData>();
    EXPECT_GE(stored, 1); // what was saved before quitting is kept
    // The pipe's index is `blocked`, so at most count - 2 files could have been stored.
    EXPECT_LT(stored, count - 1); // the pipe is never stored
}

// Runs in a child process of the test below, given "<store>\n<folder>\n<file>": imports the
// folder and is held at the file, which it turns into a pipe once the folder is walked, until
// it is killed.
TEST(ImporterChild, ImportsAFolderUpToAPipe)
{
    const std::optional<QString> argument = TestSupport::childArgument();
    // Started directly, without the argument a parent passes, the test skips.
    if (!argument)
        GTEST_SKIP() << "runs only as a child of another test";
    // The argument has three parts: the store path, the folder to import, and the file to turn
    // into a pipe.
    const QStringList parts = argument->split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 3);
    auto store = RecordStore::open(parts[0]);
    TrackService trackService(store);
    Importer importer(store, &trackService);

    TrackServiceGate gate(trackService, parts[0] + QStringLiteral("-gate.mp3"));
    QObject context;
    auto collected = consume(importer.importFiles(parts[1]), &context);
    ASSERT_TRUE(waitUntil([&] { return !collected->values.isEmpty(); }));
    const QByteArray pipe = QFile::encodeName(parts[2]);
    ASSERT_EQ(::unlink(pipe.constData()), 0);
    ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
    gate.open();
    // The parent is expected to kill this process while it waits here.
    waitUntil([&] { return collected->ended; }, 600000);
    // Reaching this line means the run ended, or the long wait ran out, instead of staying held at
    // the pipe.
    ADD_FAILURE() << "the run was not held at the pipe";
}

TEST(ImporterKill, KilledRunLeavesAConsistentStoreThatAReimportCompletes)
{
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("Music"));
    const QStringList kinds = {"tagged.mp3", "tagged.flac", "tagged.ogg", "tagged.m4a", "no-tags.mp3", "tagged.opus"};
    // The run is held half-way, at a file that is not read ahead before it is turned into a pipe.
    const int files = std::max(300, 2 * TrackServiceGate::filesReadAhead());
    for (int i = 0; i < files; ++i) {
        const QString name = kinds[i % kinds.size()];
        // Files are spread 50 to a subfolder and cycle through the kinds. For example, i = 123
        // gives "2/123-tagged.m4a", since 123 / 50 = 2 and 123 % 6 = 3.
        const QString path = music + QStringLiteral("/%1/%2-%3").arg(i / 50).arg(i).arg(name);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::copy(fixture(name), path));
    }
    const int heldAt = files / 2;
    // The path at index heldAt in this process's walk. value() gives an empty string if the index
    // is out of range.
    const QString held = Importer::collectFiles(music).value(heldAt);
    const QString heldCopy = dir.filePath(QStringLiteral("held-copy"));
    // Kept so the real file can be restored after the child has replaced it with a pipe.
    ASSERT_TRUE(QFile::copy(held, heldCopy));
    // The child turns the file into a pipe: the real file is put back before anything reads it here.
    const auto putBackHeldFile = [&] {
        QFile::remove(held);
        ASSERT_TRUE(QFile::copy(heldCopy, held));
    };
    const auto cleanUp = qScopeGuard(putBackHeldFile);

    // Killed after its first commit, and once it is held half-way.
    for (const int killAt : {1, heldAt}) {
        SCOPED_TRACE(killAt);
        const QString storePath = dir.filePath(QStringLiteral("library-%1.sqlite3").arg(killAt));
        auto store = RecordStore::open(storePath);
        StoreContext reader(store);
        auto child = TestSupport::startChildTest(
            QStringLiteral("ImporterChild.ImportsAFolderUpToAPipe"),
            storePath + QLatin1Char('\n') + music + QLatin1Char('\n') + held,
            [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }); // never outlives this test
        ASSERT_TRUE(child->waitForStarted());
        // Stops waiting either when enough rows are stored or when the child has exited on its
        // own.
        ASSERT_TRUE(waitUntil([&] {
            return reader.count<TrackData>() >= killAt || child->state() == QProcess::NotRunning;
        }, 120000));
        ASSERT_EQ(child->state(), QProcess::Running)
            << "the run ended before it could be killed:\n" << child->readAll().toStdString();
        ::kill(pid_t(child->processId()), SIGKILL);
        ASSERT_TRUE(child->waitForFinished());
        // The pipe is swapped back for the real file before anything here reads that path.
        putBackHeldFile();
        const qint64 stored = reader.count<TrackData>();
        EXPECT_LT(stored, files);

        // Runs a query and collects the first column of each row as text.
        const auto rows = [&](const char* sql) {
            StoreStatement statement = reader.prepare(sql);
            QStringList found;
            while (statement.step())
                found << statement.text(0);
            return found;
        };
        EXPECT_EQ(rows("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        EXPECT_TRUE(rows("PRAGMA foreign_key_check").isEmpty()); // no link to a missing record
        // A killed run must not have stored any file path twice.
        EXPECT_TRUE(rows("SELECT filePath FROM TrackData GROUP BY filePath HAVING count(*) > 1").isEmpty());

        // A new run completes the library: every file once.
        TrackService trackService(store);
        Importer importer(store, &trackService);
        const Collected again = collect(importer.importFiles(music));
        EXPECT_EQ(again.values, normalRun(files));
        EXPECT_EQ(reader.count<TrackData>(), files);
        // Every file is stored exactly once, with no duplicate paths, even after the interrupted
        // run.
        EXPECT_EQ(rows("SELECT count(DISTINCT filePath) FROM TrackData"), QStringList{QString::number(files)});
        EXPECT_EQ(rows("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    }
}
