/*
 * Exercises StoreContext against a temporary store: records are inserted, saved, then read back,
 * often through a second context on the same store so that the values come from storage rather
 * than from the objects that were saved. The fixture gives each test its own TempStore and a
 * context opened on it. Helper functions look up artists or genres by exact name, and turn fetched
 * tracks into path or title lists, keeping the fetch order. A separate threaded test drives a
 * writer and a reader context on two SerialExecutor threads. A last test checks which SQLite
 * result codes StoreError classes as faults of the whole store.
 */
#include "Lib/SerialExecutor.h"
#include "Lib/TextKeys.h"
#include "Models/StoreContext.h"
#include "Models/StoreError.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using StoreTestSupport::makeTrack;
using StoreTestSupport::TempStore;

namespace {

// Picks the column by type: ArtistData is matched on ArtistData.name and every other R on
// GenreData.name, so it only suits ArtistData and GenreData. The name is bound as a parameter
// rather than spliced into the SQL, and the first match, or nullptr when nothing matches, is
// returned.
template <class R>
std::shared_ptr<R> findByName(StoreContext& context, const QString& name)
{
    StoreFetch byName;
    // For example, findByName<GenreData>(context, "Rock") runs a fetch with the clause
    // GenreData.name = ? and the binding "Rock".
    byName.where = QString::fromLatin1(std::is_same_v<R, ArtistData> ? "ArtistData.name = ?" : "GenreData.name = ?");
    byName.bindings = {name};
    const auto found = context.fetch<R>(byName);
    return found.isEmpty() ? nullptr : found.first();
}

// Keeps the list's order, so comparing the result also checks the order a fetch returned.
QStringList paths(const QList<std::shared_ptr<TrackData>>& tracks)
{
    QStringList result;
    for (const auto& t : tracks)
        result.append(t->filePath);
    return result;
}

QStringList titles(const QList<std::shared_ptr<TrackData>>& tracks)
{
    QStringList result;
    for (const auto& t : tracks)
        result.append(t->title.value_or(QStringLiteral("<none>")));
    return result;
}

// Members are built in declaration order and destroyed in reverse, so temp exists before context
// opens temp.store() and outlives it.
class StoreContextTest : public ::testing::Test
{
protected:
    TempStore temp;
    StoreContext context{temp.store()};
};

// Round-trips every scalar attribute and all four to-one links, reading through a fresh context so
// nothing comes from the saved objects.
TEST_F(StoreContextTest, SavedTrackReadsBackWithEveryAttributeAndLink)
{
    auto artist = std::make_shared<ArtistData>(QStringLiteral("Björk"));
    auto albumArtist = std::make_shared<ArtistData>(QStringLiteral("Various"));
    auto album = std::make_shared<AlbumData>(QStringLiteral("Homogenic"));
    auto genre = std::make_shared<GenreData>(QStringLiteral("Electronic"));
    // The assertions below pin each argument to its field: title "Hunter", composer "Björk", track
    // 1 of 10, disc 1 of 2, duration 255.5, bpm 98, sample rate 44100, release date and comment
    // "first".
    auto track = std::make_shared<TrackData>(
        QStringLiteral("/music/Björk/01 Hunter.flac"), QStringLiteral("Hunter"), artist, QStringLiteral("Björk"),
        album, albumArtist, 1, 10, 1, 2, 255.5, 98, 44100.0, QStringLiteral("1997-09-22"),
        QStringLiteral("first"), genre);
    const QUuid uuid = track->uuid;
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(track->persistentId().row, 0); // no identity before the save

    context.insert(track); // the new linked records are written with it
    EXPECT_TRUE(context.hasChanges());
    // Saving clears the pending changes and assigns rows both to the track and to the artist it
    // links.
    context.save();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_GT(track->persistentId().row, 0);
    EXPECT_GT(artist->persistentId().row, 0);

    // A second context on the same store, so every value below has to come back through storage.
    StoreContext reader(temp.store());
    const auto tracks = reader.fetch<TrackData>();
    ASSERT_EQ(tracks.size(), 1);
    const auto& read = tracks.first();
    EXPECT_EQ(read->persistentId(), track->persistentId());
    EXPECT_EQ(read->uuid, uuid);
    EXPECT_EQ(read->filePath, QStringLiteral("/music/Björk/01 Hunter.flac"));
    EXPECT_EQ(read->title, QStringLiteral("Hunter"));
    EXPECT_EQ(read->composer, QStringLiteral("Björk"));
    EXPECT_EQ(read->trackNumber, 1);
    EXPECT_EQ(read->trackTotal, 10);
    EXPECT_EQ(read->discNumber, 1);
    EXPECT_EQ(read->discTotal, 2);
    EXPECT_EQ(read->duration, 255.5);
    EXPECT_EQ(read->bpm, 98);
    EXPECT_EQ(read->sampleRate, 44100.0);
    EXPECT_EQ(read->releaseDate, QStringLiteral("1997-09-22"));
    EXPECT_EQ(read->comment, QStringLiteral("first"));
    EXPECT_EQ(read->artistId(), artist->persistentId());
    EXPECT_EQ(read->albumId(), album->persistentId());
    EXPECT_EQ(read->albumArtistId(), albumArtist->persistentId());
    EXPECT_EQ(read->genreId(), genre->persistentId());
    // ASSERT here because the lines that follow dereference the linked records.
    ASSERT_TRUE(read->artist(reader));
    EXPECT_EQ(read->artist(reader)->name, QStringLiteral("Björk"));
    EXPECT_EQ(read->albumArtist(reader)->name, QStringLiteral("Various"));
    EXPECT_EQ(read->album(reader)->title, QStringLiteral("Homogenic"));
    EXPECT_EQ(read->genre(reader)->name, QStringLiteral("Electronic"));

    // The stored uuid text is the upper-case 8-4-4-4-12 form.
    StoreStatement s = reader.prepare("SELECT uuid FROM TrackData");
    ASSERT_TRUE(s.step());
    // WithoutBraces plus toUpper gives exactly the text form the column is expected to hold.
    EXPECT_EQ(s.text(0), uuid.toString(QUuid::WithoutBraces).toUpper());
}

// A data object carries id, uuid and scalar values but no linked records, even when the track
// links all four.
TEST_F(StoreContextTest, ToDataObjectIsShallow)
{
    auto artist = std::make_shared<ArtistData>(QStringLiteral("A"));
    auto album = std::make_shared<AlbumData>(QStringLiteral("Album"));
    auto genre = std::make_shared<GenreData>(QStringLiteral("G"));
    // Argument order is path, title, artist, album, genre and album artist, so this track links
    // the same artist twice.
    auto linked = makeTrack(QStringLiteral("/m/linked.mp3"), QStringLiteral("Linked"), artist, album, genre, artist);
    auto bare = makeTrack(QStringLiteral("/m/bare.mp3"));
    context.insert(linked);
    context.insert(bare);
    context.save();

    const Track t = linked->toDataObject();
    EXPECT_EQ(t.id(), linked->persistentId());
    EXPECT_EQ(t.uuid(), linked->uuid);
    EXPECT_EQ(t.title(), QStringLiteral("Linked"));
    EXPECT_FALSE(t.artist().has_value());
    EXPECT_FALSE(t.album().has_value());
    EXPECT_FALSE(t.albumArtist().has_value());
    EXPECT_FALSE(t.genre().has_value());

    // A file whose tags hold nothing: only id, uuid and filePath.
    const auto readBare = context.record<TrackData>(bare->persistentId());
    ASSERT_TRUE(readBare);
    // A track with no tags compares equal to a Track built from only its id, uuid and path.
    EXPECT_EQ(readBare->toDataObject(), Track(bare->persistentId(), bare->uuid, QStringLiteral("/m/bare.mp3")));

    const auto readAlbum = context.record<AlbumData>(album->persistentId());
    ASSERT_TRUE(readAlbum);
    ASSERT_EQ(readAlbum->tracks(context).size(), 1);
    EXPECT_EQ(readAlbum->toDataObject(), Album(album->persistentId(), album->uuid, QStringLiteral("Album"), std::nullopt));
    EXPECT_EQ(artist->toDataObject(), Artist(artist->persistentId(), artist->uuid, QStringLiteral("A")));
    EXPECT_EQ(genre->toDataObject(), Genre(genre->persistentId(), genre->uuid, QStringLiteral("G")));
}

// Uniqueness is case-sensitive, and the injection-shaped name must be stored as an ordinary value:
// the count of three shows it went in bound.
TEST_F(StoreContextTest, UniqueValuesAreComparedExactly)
{
    // Names and paths that differ in letter case are different records; text goes in bound.
    const QString tricky = QStringLiteral("Robert'); DROP TABLE ArtistData; --");
    for (const QString& name : {QStringLiteral("ABBA"), QStringLiteral("Abba"), tricky})
        context.insert(std::make_shared<ArtistData>(name));
    context.insert(std::make_shared<GenreData>(QStringLiteral("Rock")));
    context.insert(std::make_shared<GenreData>(QStringLiteral("rock")));
    context.insert(makeTrack(QStringLiteral("/m/a.mp3")));
    context.insert(makeTrack(QStringLiteral("/m/A.mp3")));
    ASSERT_NO_THROW(context.save());
    EXPECT_EQ(context.count<ArtistData>(), 3);
    EXPECT_EQ(context.count<GenreData>(), 2);
    EXPECT_EQ(context.count<TrackData>(), 2);
    ASSERT_TRUE(findByName<ArtistData>(context, QStringLiteral("Abba")));
    EXPECT_EQ(findByName<ArtistData>(context, QStringLiteral("Abba"))->name, QStringLiteral("Abba"));
    EXPECT_TRUE(findByName<ArtistData>(context, tricky));
    // Neither "ABBA" nor "Abba" equals "abba" exactly, so the lookup finds nothing.
    EXPECT_FALSE(findByName<ArtistData>(context, QStringLiteral("abba")));

    // A second record with an existing unique value is refused.
    const struct {
        const char* what;
        std::function<void()> insert;
    } duplicates[] = {
        {"artist name", [&] { context.insert(std::make_shared<ArtistData>(QStringLiteral("ABBA"))); }},
        {"genre name", [&] { context.insert(std::make_shared<GenreData>(QStringLiteral("Rock"))); }},
        {"file path", [&] { context.insert(makeTrack(QStringLiteral("/m/a.mp3"))); }},
    };
    // Each iteration depends on a failed save leaving nothing pending; otherwise the next save
    // would hit the earlier duplicate again.
    for (const auto& d : duplicates) {
        d.insert();
        EXPECT_THROW(context.save(), StoreError) << d.what;
    }
    // The counts are the same as before the three refused saves.
    EXPECT_EQ(context.count<ArtistData>(), 3);
    EXPECT_EQ(context.count<GenreData>(), 2);
    EXPECT_EQ(context.count<TrackData>(), 2);

    // Album titles are not unique.
    context.insert(std::make_shared<AlbumData>(QStringLiteral("Greatest Hits")));
    context.insert(std::make_shared<AlbumData>(QStringLiteral("Greatest Hits")));
    EXPECT_NO_THROW(context.save());
    EXPECT_EQ(context.count<AlbumData>(), 2);
}

// One save is one unit: the new artist and album are refused along with the track whose path
// clashes.
TEST_F(StoreContextTest, FailedSaveRollsBackEverythingAndLeavesNothingPending)
{
    context.insert(std::make_shared<ArtistData>(QStringLiteral("Taken")));
    context.insert(makeTrack(QStringLiteral("/m/taken.mp3")));
    context.save();

    // A save with a new artist, a new album linked by a track whose path is taken, and a duplicate name.
    auto fresh = std::make_shared<ArtistData>(QStringLiteral("Fresh"));
    auto album = std::make_shared<AlbumData>(QStringLiteral("Lost"));
    auto clash = makeTrack(QStringLiteral("/m/taken.mp3"), QStringLiteral("Clash"), fresh, album);
    context.insert(fresh);
    context.insert(clash);
    try {
        context.save();
        FAIL() << "the save should fail";
    } catch (const StoreError& error) {
        // SQLite's constraint failure text names the UNIQUE constraint; the message is printed if
        // the check fails.
        EXPECT_TRUE(error.message.contains(QStringLiteral("UNIQUE"))) << error.message.toStdString();
    }
    EXPECT_FALSE(context.hasChanges());
    // Every record in the failed save goes back to row 0, the same state as before its first save.
    for (const PersistentId& id : {fresh->persistentId(), album->persistentId(), clash->persistentId()})
        EXPECT_EQ(id.row, 0) << id.toString().toStdString();
    // The counts are the values before the failed save: one artist, no album, one track.
    EXPECT_EQ(context.count<ArtistData>(), 1);
    EXPECT_EQ(context.count<AlbumData>(), 0);
    EXPECT_EQ(context.count<TrackData>(), 1);

    // The next save of the same context commits only the next record.
    auto next = std::make_shared<ArtistData>(QStringLiteral("Next"));
    // The failed records are not queued again, so only Next is written and Fresh stays absent.
    context.insert(next);
    ASSERT_NO_THROW(context.save());
    EXPECT_GT(next->persistentId().row, 0);
    EXPECT_EQ(context.count<ArtistData>(), 2);
    EXPECT_FALSE(findByName<ArtistData>(context, QStringLiteral("Fresh")));
    // lookup returns a variant whose alternative names the record type; the check confirms it is
    // the artist.
    const auto stored = context.lookup(next->persistentId());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ArtistData>>(stored));
    EXPECT_EQ(std::get<std::shared_ptr<ArtistData>>(stored)->name, QStringLiteral("Next"));
}

// Each table numbers its rows separately, so the entity inside a PersistentId, not the row,
// selects the table.
TEST_F(StoreContextTest, LookupKeepsTheRecordType)
{
    auto genre = std::make_shared<GenreData>(QStringLiteral("Jazz"));
    auto track = makeTrack(QStringLiteral("/m/1.mp3"));
    context.insert(genre);
    context.insert(track);
    context.save();
    ASSERT_EQ(genre->persistentId().row, track->persistentId().row); // same row number, two tables

    const auto asGenre = context.lookup(genre->persistentId());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<GenreData>>(asGenre));
    EXPECT_EQ(std::get<std::shared_ptr<GenreData>>(asGenre)->name, QStringLiteral("Jazz"));
    const auto asTrack = context.lookup(track->persistentId());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<TrackData>>(asTrack));
    EXPECT_EQ(std::get<std::shared_ptr<TrackData>>(asTrack)->filePath, QStringLiteral("/m/1.mp3"));

    // A genre id asked for as a track gives null, even though a track with the same row exists.
    EXPECT_FALSE(context.record<TrackData>(genre->persistentId()));
    // No albums exist, row 999 is beyond the saved tracks, and row 0 marks an unsaved record, so
    // every lookup yields monostate.
    const PersistentId missing[] = {{PersistentId::Entity::Album, track->persistentId().row},
                                    {PersistentId::Entity::Track, 999},
                                    {PersistentId::Entity::Track, 0}};
    for (const PersistentId& id : missing)
        EXPECT_TRUE(std::holds_alternative<std::monostate>(context.lookup(id))) << id.toString().toStdString();
}

TEST_F(StoreContextTest, ToManyRelationshipsFollowTheirOwnLink)
{
    auto abba = std::make_shared<ArtistData>(QStringLiteral("ABBA"));
    auto queen = std::make_shared<ArtistData>(QStringLiteral("Queen"));
    // This artist is linked only through the album-artist argument.
    auto various = std::make_shared<ArtistData>(QStringLiteral("Various Artists")); // only an album artist
    auto hits = std::make_shared<AlbumData>(QStringLiteral("Hits"));
    auto pop = std::make_shared<GenreData>(QStringLiteral("Pop"));
    context.insert(makeTrack(QStringLiteral("/m/1.mp3"), QStringLiteral("Waterloo"), abba, hits, pop, various));
    context.insert(makeTrack(QStringLiteral("/m/2.mp3"), QStringLiteral("Bohemian"), queen, hits, nullptr, various));
    context.insert(makeTrack(QStringLiteral("/m/3.mp3"), QStringLiteral("SOS"), abba, nullptr, pop));

    // The inverse lists hold pending tracks before the save, too.
    EXPECT_EQ(paths(abba->tracks(context)), (QStringList{QStringLiteral("/m/1.mp3"), QStringLiteral("/m/3.mp3")}));
    context.save();

    StoreContext reader(temp.store());
    const auto readAbba = reader.record<ArtistData>(abba->persistentId());
    const auto readVarious = reader.record<ArtistData>(various->persistentId());
    const auto readHits = reader.record<AlbumData>(hits->persistentId());
    const auto readPop = reader.record<GenreData>(pop->persistentId());
    ASSERT_TRUE(readAbba && readVarious && readHits && readPop);
    // The artist's tracks come back in insertion order: /m/1 and /m/3, the two tracks whose artist
    // is ABBA.
    EXPECT_EQ(paths(readAbba->tracks(reader)), (QStringList{QStringLiteral("/m/1.mp3"), QStringLiteral("/m/3.mp3")}));
    // tracks() follows only the artist link, so an artist used only as album artist has none.
    EXPECT_TRUE(readVarious->tracks(reader).isEmpty());
    // Two tracks by different artists share one album.
    EXPECT_EQ(paths(readHits->tracks(reader)), (QStringList{QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3")}));
    EXPECT_EQ(paths(readPop->tracks(reader)), (QStringList{QStringLiteral("/m/1.mp3"), QStringLiteral("/m/3.mp3")}));
    // No album artist was ever given to this album, and it was not marked as a compilation.
    EXPECT_FALSE(readHits->albumArtist(reader));
    EXPECT_FALSE(readHits->compilation);

    // An album made with tracks links them to itself when inserted.
    auto loose = makeTrack(QStringLiteral("/m/4.mp3"));
    auto withTracks = std::make_shared<AlbumData>(QStringLiteral("Made With Tracks"), nullptr, false,
                                                  QList<std::shared_ptr<TrackData>>{loose});
    context.insert(withTracks);
    context.save();
    EXPECT_EQ(loose->albumId(), withTracks->persistentId());
    EXPECT_EQ(paths(reader.record<AlbumData>(withTracks->persistentId())->tracks(reader)),
              QStringList{QStringLiteral("/m/4.mp3")});
}

TEST_F(StoreContextTest, FetchesFilterAndSortWithBoundValues)
{
    auto a = std::make_shared<ArtistData>(QStringLiteral("Alpha"));
    auto b = std::make_shared<ArtistData>(QStringLiteral("beta"));
    auto c = std::make_shared<ArtistData>(QStringLiteral("Gamma"));
    context.insert(makeTrack(QStringLiteral("/m/1.mp3"), QStringLiteral("Track 10"), a));
    context.insert(makeTrack(QStringLiteral("/m/2.mp3"), QStringLiteral("track 2"), b));
    context.insert(makeTrack(QStringLiteral("/m/3.mp3"), QStringLiteral("Café Society"), c));
    context.insert(makeTrack(QStringLiteral("/m/4.mp3"), std::nullopt, a));
    context.insert(makeTrack(QStringLiteral("/m/5.mp3"), QStringLiteral("Apple"), nullptr));
    context.save();

    // Precomputed sort keys give the localized, digit-aware order; so does the LOCALIZED collation.
    StoreFetch sorted;
    sorted.where = QStringLiteral("TrackData.title IS NOT NULL");
    sorted.orderBy = QStringLiteral("TrackData.titleSort");
    const QStringList expected = {QStringLiteral("Apple"), QStringLiteral("Café Society"), QStringLiteral("track 2"),
                                  QStringLiteral("Track 10")};
    EXPECT_EQ(titles(context.fetch<TrackData>(sorted)), expected);
    // Collating the raw title gives the same order as the stored sort key.
    sorted.orderBy = QStringLiteral("TrackData.title COLLATE LOCALIZED");
    EXPECT_EQ(titles(context.fetch<TrackData>(sorted)), expected);

    // Sorting through a to-one link, descending.
    StoreFetch byArtist;
    byArtist.join = QStringLiteral("LEFT JOIN ArtistData AS a ON a.id = TrackData.artist");
    byArtist.where = QStringLiteral("TrackData.artist IS NOT NULL");
    byArtist.orderBy = QStringLiteral("a.nameSort DESC, TrackData.id");
    EXPECT_EQ(paths(context.fetch<TrackData>(byArtist)),
              (QStringList{QStringLiteral("/m/3.mp3"), QStringLiteral("/m/2.mp3"), QStringLiteral("/m/1.mp3"),
                           QStringLiteral("/m/4.mp3")}));

    // A selection is one bound JSON array.
    StoreFetch selected;
    selected.where = QStringLiteral("TrackData.artist IN (SELECT value FROM json_each(?))");
    // rowsJson keeps only Artist ids: the Genre-tagged id carrying b's row is dropped, so /m/2
    // does not match and /m/1, /m/3, /m/4 do.
    selected.bindings = {StoreFetch::rowsJson({a->persistentId(), c->persistentId(),
                                               PersistentId(PersistentId::Entity::Genre, b->persistentId().row)},
                                              PersistentId::Entity::Artist)};
    EXPECT_EQ(paths(context.fetch<TrackData>(selected)),
              (QStringList{QStringLiteral("/m/1.mp3"), QStringLiteral("/m/3.mp3"), QStringLiteral("/m/4.mp3")}));
    EXPECT_EQ(context.count<TrackData>(selected), 3);

    // Searches: folded containment, by function and by the folded column; NULL never matches.
    for (const char* where : {"bramlow_contains(TrackData.title, ?)", "instr(TrackData.titleFold, ?) > 0"}) {
        StoreFetch search;
        search.where = QString::fromLatin1(where);
        search.bindings = {TextKeys::fold(QStringLiteral("CAFE"))};
        EXPECT_EQ(paths(context.fetch<TrackData>(search)), QStringList{QStringLiteral("/m/3.mp3")}) << where;
        search.where = QStringLiteral("NOT (%1)").arg(QString::fromLatin1(where));
        EXPECT_FALSE(paths(context.fetch<TrackData>(search)).contains(QStringLiteral("/m/4.mp3"))) << where;
    }

    // A predicate that nothing satisfies gives an empty list.
    StoreFetch nothing;
    nothing.where = QStringLiteral("TrackData.filePath = ?");
    nothing.bindings = {QStringLiteral("/nowhere.mp3")};
    EXPECT_TRUE(context.fetch<TrackData>(nothing).isEmpty());
    EXPECT_EQ(context.count<TrackData>(nothing), 0);

    // Unbindable values and faulty SQL are errors, not crashes.
    StoreFetch badBinding;
    badBinding.where = QStringLiteral("TrackData.id = ?");
    // A QStringList has no SQL binding, so the fetch throws StoreError.
    badBinding.bindings = {QVariant::fromValue(QStringList{QStringLiteral("x")})};
    EXPECT_THROW(context.fetch<TrackData>(badBinding), StoreError);
    StoreFetch badSql;
    badSql.where = QStringLiteral("noSuchColumn = 1");
    EXPECT_THROW(context.fetch<TrackData>(badSql), StoreError);
    // A second statement after the clause is refused; the count of five afterwards shows the
    // DELETE never ran.
    badSql.where = QStringLiteral("1; DELETE FROM TrackData");
    EXPECT_THROW(context.fetch<TrackData>(badSql), StoreError);
    EXPECT_THROW(context.prepare(""), StoreError);
    EXPECT_EQ(context.count<TrackData>(), 5);
}

// bramlow_contains matches after folding and gives NULL when either argument is NULL. LOCALIZED
// orders "Track 2" before "Track 10" and treats "abba" as equal to "ABBA".
TEST_F(StoreContextTest, SqlFunctionsOnEveryConnection)
{
    StoreStatement s = context.prepare(
        "SELECT bramlow_contains('Café', 'cafe'), bramlow_contains(NULL, 'a'), bramlow_contains('a', NULL), "
        "'Track 2' < 'Track 10' COLLATE LOCALIZED, 'abba' = 'ABBA' COLLATE LOCALIZED");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.int64(0), 1);
    EXPECT_TRUE(s.isNull(1));
    EXPECT_TRUE(s.isNull(2));
    EXPECT_EQ(s.int64(3), 1);
    EXPECT_EQ(s.int64(4), 1);
}

// Two statements prepared from the same SQL keep their own cursors: inner always starts at G0
// while outer advances, giving G0G0, G1G0 and G2G0.
TEST_F(StoreContextTest, SameStatementCanBeUsedWhileAnotherCopyIsOpen)
{
    for (int i = 0; i < 3; ++i)
        context.insert(std::make_shared<GenreData>(QStringLiteral("G%1").arg(i)));
    context.save();
    const char* sql = "SELECT name FROM GenreData ORDER BY id";
    StoreStatement outer = context.prepare(sql);
    QStringList pairs;
    while (outer.step()) {
        StoreStatement inner = context.prepare(sql);
        ASSERT_TRUE(inner.step());
        pairs.append(outer.text(0) + inner.text(0));
    }
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("G0G0"), QStringLiteral("G1G0"), QStringLiteral("G2G0")}));
}

// Each context is created, used and destroyed only on its own executor thread. await blocks until
// a job finishes, so the writer's save completes before the reader counts.
TEST(StoreContextThreadsTest, SavesAreSeenByOtherContextsOnOtherThreads)
{
    TempStore temp;
    SerialExecutor writerThread("writer");
    SerialExecutor readerThread("reader");
    std::unique_ptr<StoreContext> writer, reader;
    TestSupport::await(writerThread.run([&] { writer = std::make_unique<StoreContext>(temp.store()); }));
    TestSupport::await(readerThread.run([&] { reader = std::make_unique<StoreContext>(temp.store()); }));

    // Returns the reader's track count and artist count; after the i-th save both should equal i.
    const auto readerCounts = [&] {
        return TestSupport::await(readerThread.run([&] {
            return QList<qint64>{reader->count<TrackData>(), qint64(reader->fetch<ArtistData>().size())};
        }));
    };
    EXPECT_EQ(readerCounts(), (QList<qint64>{0, 0}));
    for (int i = 1; i <= 3; ++i) {
        TestSupport::await(writerThread.run([&] {
            auto artist = std::make_shared<ArtistData>(QStringLiteral("Artist %1").arg(i));
            writer->insert(makeTrack(QStringLiteral("/m/%1.mp3").arg(i), std::nullopt, artist));
            writer->save();
        }));
        EXPECT_EQ(readerCounts(), (QList<qint64>{i, i}));
    }
    // The lookup of a record saved by the other context works as well.
    const QString found = TestSupport::await(readerThread.run([&] {
        const auto tracks = reader->fetch<TrackData>();
        const auto artist = tracks.last()->artist(*reader);
        return artist ? artist->name : QString();
    }));
    EXPECT_EQ(found, QStringLiteral("Artist 3"));
    // Each context is released on the thread that created it.
    TestSupport::await(writerThread.run([&] { writer.reset(); }));
    TestSupport::await(readerThread.run([&] { reader.reset(); }));
}

} // namespace

// Codes that affect the whole database count as store faults: full, write I/O failure, read-only,
// corrupt, not a database, cannot open, and busy or locked including their extended forms.
// Constraint failures, a generic error and 0 do not.
TEST(StoreErrorTest, StoreFaultsAreTheFailuresOfTheWholeStore)
{
    // Each entry pairs a result code with the classification expected; the code is printed if a
    // check fails.
    const struct {
        int code;
        bool storeFault;
    } cases[] = {
        {SQLITE_FULL, true},
        {SQLITE_IOERR_WRITE, true},
        {SQLITE_READONLY, true},
        {SQLITE_CORRUPT, true},
        {SQLITE_NOTADB, true},
        {SQLITE_CANTOPEN, true},
        {SQLITE_BUSY, true}, // another connection keeps the lock beyond the busy timeout
        {SQLITE_BUSY_SNAPSHOT, true},
        {SQLITE_LOCKED, true},
        {SQLITE_LOCKED_SHAREDCACHE, true},
        {SQLITE_CONSTRAINT_UNIQUE, false}, // one record's failure
        {SQLITE_CONSTRAINT_TRIGGER, false},
        {SQLITE_ERROR, false},
        {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreError(QStringLiteral("failed"), c.code).isStoreFault(), c.storeFault) << c.code;
}
