/*
 * Checks how StoreLocation maps an app identifier and XDG_DATA_HOME to the store's folder and
 * file, which of its calls creates that folder, and that openOrExit creates an empty store once
 * and reopens it on later starts. Failures to open run as death tests that expect exit code 1 with
 * a message and, where a file was already there, expect it left byte for byte as it was.
 */
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/StoreError.h"
#include "Models/StoreLocation.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

using StoreTestSupport::fileBytes;
using StoreTestSupport::makeTrack;

namespace {

// Only an exact, case-sensitive ".dev" ending picks the development folder. ".DEV", ".devel", a
// "dev" segment elsewhere, "dev" without its dot and an empty identifier all give the plain
// folder.
TEST(StoreLocationTest, FolderNameDependsOnTheIdentifierEnding)
{
    const struct {
        QString appId;
        QString folder;
    } cases[] = {
        {QStringLiteral("org.bramlow.Bramlow"), QStringLiteral("Bramlow")},
        {QStringLiteral("org.bramlow.Bramlow.dev"), QStringLiteral("BramlowDev")},
        {QStringLiteral(".dev"), QStringLiteral("BramlowDev")},
        {QStringLiteral("org.bramlow.Bramlow.DEV"), QStringLiteral("Bramlow")},
        {QStringLiteral("org.bramlow.Bramlow.devel"), QStringLiteral("Bramlow")},
        {QStringLiteral("org.dev.Bramlow"), QStringLiteral("Bramlow")},
        {QStringLiteral("org.bramlow.Bramlowdev"), QStringLiteral("Bramlow")},
        {QString(), QStringLiteral("Bramlow")}, // no identifier
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreLocation::folderName(c.appId), c.folder) << c.appId.toStdString();
    EXPECT_EQ(StoreLocation::folderName(QStringLiteral(BRAMLOW_APP_ID)), QStringLiteral("Bramlow"));
}

TEST(StoreLocationTest, StoreFileLiesInTheUserDataFolderWhichIsCreated)
{
    TestSupport::ScopedUserDirs dirs;
    const QString dataHome = dirs.dataHome() + QStringLiteral("/not/yet/there");
    // XDG_DATA_HOME points at a path that does not exist yet, so the checks below show which call
    // creates it: storeFolderPath only computes the path, while storeFilePath also makes the
    // folder.
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    EXPECT_EQ(StoreLocation::storeFolderPath(), dataHome + QStringLiteral("/Bramlow"));
    EXPECT_FALSE(QFileInfo::exists(dataHome));

    EXPECT_EQ(StoreLocation::storeFilePath(), dataHome + QStringLiteral("/Bramlow/library.sqlite3"));
    EXPECT_TRUE(QFileInfo(dataHome + QStringLiteral("/Bramlow")).isDir());
    EXPECT_EQ(StoreLocation::storeFilePath(QStringLiteral("org.bramlow.Bramlow.dev")),
              dataHome + QStringLiteral("/BramlowDev/library.sqlite3"));
    // An existing folder is accepted.
    EXPECT_NO_THROW(StoreLocation::storeFilePath());
}

TEST(StoreLocationTest, FirstStartCreatesAnEmptyStoreAndLaterStartsReopenIt)
{
    TestSupport::ScopedUserDirs dirs;
    const QString path = dirs.dataHome() + QStringLiteral("/Bramlow/library.sqlite3");
    {
        // The data home is fresh, so this is a first start: the file must appear at the expected
        // path and hold no tracks.
        auto store = StoreLocation::openOrExit();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->filePath(), path);
        EXPECT_TRUE(QFile::exists(path));
        StoreContext context(store);
        EXPECT_EQ(context.count<TrackData>(), 0);
        context.insert(makeTrack(QStringLiteral("/m/1.mp3")));
        context.save();
    }
    // The first store was released at the closing brace, so this second open reads what the saved
    // context put on disk.
    auto again = StoreLocation::openOrExit();
    StoreContext context(again);
    EXPECT_EQ(context.count<TrackData>(), 1);
}

// Death tests re-run the test in a child process; its temporary folders are made inside this
// test's scratch folder (through TMPDIR) so that they are removed with it.
class StoreLocationDeathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the threadsafe style the child starts the test binary afresh instead of forking
        // this process as it is.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_savedTmp = qgetenv("TMPDIR");
        // This must come before m_dirs is built, so that the temporary folders it makes already
        // follow the new TMPDIR.
        qputenv("TMPDIR", m_scratch.path().toUtf8());
        m_dirs = std::make_unique<TestSupport::ScopedUserDirs>();
    }
    void TearDown() override
    {
        // The user folders go first, while TMPDIR still points into m_scratch, which is itself
        // removed only later as a member.
        m_dirs.reset();
        qputenv("TMPDIR", m_savedTmp);
    }
    QString storeFolder() const { return m_dirs->dataHome() + QStringLiteral("/Bramlow"); }
    QString storeFile() const { return storeFolder() + QStringLiteral("/library.sqlite3"); }

private:
    QTemporaryDir m_scratch;
    QByteArray m_savedTmp;
    std::unique_ptr<TestSupport::ScopedUserDirs> m_dirs;
};

TEST_F(StoreLocationDeathTest, GarbageFileStopsTheProgram)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QByteArray before = fileBytes(storeFile());

    EXPECT_EXIT(StoreLocation::openOrExit(), ::testing::ExitedWithCode(1),
                "Could not create ModelContainer: file is not a database");
    EXPECT_EQ(fileBytes(storeFile()), before);
}

TEST_F(StoreLocationDeathTest, NewerStoreVersionStopsTheProgram)
{
    ASSERT_TRUE(QDir().mkpath(storeFolder()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().toUtf8().constData(), &db), SQLITE_OK);
    // This makes a minimal table with a user_version above what the app accepts; the expected
    // message shows how that stored number is reported.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE TrackData(id INTEGER PRIMARY KEY); PRAGMA user_version = 20000;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QByteArray before = fileBytes(storeFile());

    EXPECT_EXIT(StoreLocation::openOrExit(), ::testing::ExitedWithCode(1),
                "Could not create ModelContainer: The library store has schema version 2\\.0\\.0");
    EXPECT_EQ(fileBytes(storeFile()), before);
}

TEST_F(StoreLocationDeathTest, StoreFolderThatCannotBeCreatedStopsTheProgram)
{
    // A regular file where the store folder should be.
    QFile blocker(storeFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The same blocked folder surfaces in two ways: storeFilePath throws StoreError, and
    // openOrExit turns it into exit code 1 with the folder named in the message.
    EXPECT_THROW(StoreLocation::storeFilePath(), StoreError);
    EXPECT_EXIT(StoreLocation::openOrExit(), ::testing::ExitedWithCode(1),
                "Could not create ModelContainer: The folder .*Bramlow\" could not be created");
}

} // namespace
