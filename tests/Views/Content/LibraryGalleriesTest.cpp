/*
 * Tests the album, artist and genre galleries in two ways. The first checks each view's static
 * prepareGalleryItems, which turns a model list into gallery items in list order. The second
 * checks live views over a Librarian, which is fed either by importing copied fixture files into a
 * temporary SQLite store or by publishing lists directly through updateResult. Members of the
 * fixture are built in declaration order, so dir exists before store is opened inside it, and
 * library, librarian and artDealer are built after store. Album tiles load artwork asynchronously,
 * and the tests poll for it with waitUntil; artist and genre tiles are checked to have no loader.
 */
#include "Components/Gallery/GalleryItemView.h"
#include "Components/Gallery/GalleryView.h"
#include "Constants.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Services/ArtDealer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/TrackService.h"
#include "Views/Content/AlbumsView.h"
#include "Views/Content/ArtistsView.h"
#include "Views/Content/GenresView.h"
#include "Views/Content/PlaylistsView.h"
#include "support/TestSupport.h"
#include "support/TrackLists.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

PersistentId recordId(PersistentId::Entity entity, qint64 row)
{
    return PersistentId(entity, row);
}

// Rows are numbered by position from 1, so {"Zed", "", "Alan"} gets rows 1, 2 and 3. Each entry
// gets a fresh UUID, so duplicate names stay separate records.
QList<Artist> artists(const QStringList& names)
{
    QList<Artist> list;
    for (const QString& n : names)
        list.append(Artist(recordId(PersistentId::Entity::Artist, list.size() + 1), QUuid::createUuid(), n));
    return list;
}

// Same numbering as artists, with genre ids.
QList<Genre> genres(const QStringList& names)
{
    QList<Genre> list;
    for (const QString& n : names)
        list.append(Genre(recordId(PersistentId::Entity::Genre, list.size() + 1), QUuid::createUuid(), n));
    return list;
}

Album album(const QString& title, QList<Track> tracks = {})
{
    // The row is the title's hash modulo 100000, so two albums with the same title get the same
    // row within a run, and every row stays below 100000.
    return Album(recordId(PersistentId::Entity::Album, qHash(title) % 100000), QUuid::createUuid(), title, {}, false,
                 std::move(tracks));
}

QStringList titles(const QList<GalleryItem>& items)
{
    QStringList out;
    for (const GalleryItem& item : items) {
        EXPECT_EQ(item.id, item.title);
        EXPECT_FALSE(item.image);
        out.append(item.title.value_or(QStringLiteral("<none>")));
    }
    return out;
}

// A library imported from copies of fixture files, with the services the galleries read.
class LibraryGalleriesTest : public ::testing::Test
{
protected:
    // Each fixture is copied into the temporary directory before it is read, so the originals are
    // never touched. A failed ASSERT here returns only from this helper, which skips the rest of
    // the import. loadLibrary runs once after all files have been read, so the published lists
    // cover every imported track.
    void import(const QStringList& fixtures)
    {
        TrackService service(store);
        for (const QString& name : fixtures) {
            const QString path = dir.filePath(name);
            ASSERT_TRUE(QFile::copy(fixture(name), path));
            await(service.trackFromFile(path));
        }
        await(librarian.loadLibrary());
    }

    // Linear search by tile title. On no match it records a non-fatal failure and returns null, so
    // callers must check the result before use.
    static GalleryItemView* tileTitled(GalleryView* gallery, const QString& title)
    {
        for (qsizetype i = 0; i < gallery->items().size(); ++i)
            if (gallery->tileAt(i)->title() == title)
                return gallery->tileAt(i);
        ADD_FAILURE() << "no tile " << title.toStdString();
        return nullptr;
    }

    static void show(QWidget& view)
    {
        // A fixed size gives every run the same tile layout.
        view.resize(1300, 700);
        view.show();
    }

    ScopedUserDirs userDirs;
    QTemporaryDir dir;
    // Opened inside dir, which is why dir is declared first. The shared store is then handed to
    // each service below.
    std::shared_ptr<RecordStore> store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
    AppState appState;
    Library library{store};
    Librarian librarian{store, &library, &appState};
    ArtDealer artDealer{store};
};

} // namespace

TEST_F(LibraryGalleriesTest, ItemsFollowTheListsInOrder)
{
    // A null name and a duplicate show that neither is dropped or merged and that the order is
    // kept.
    const QStringList names = {QStringLiteral("Zed"), QString(), QStringLiteral("Björk"), QStringLiteral("Zed")};
    EXPECT_EQ(titles(ArtistsView::prepareGalleryItems(artists(names))), names);
    EXPECT_EQ(titles(GenresView::prepareGalleryItems(genres(names))), names);
    for (const GalleryItem& item : ArtistsView::prepareGalleryItems(artists(names)))
        EXPECT_FALSE(item.loadImage);
    for (const GalleryItem& item : GenresView::prepareGalleryItems(genres(names)))
        EXPECT_FALSE(item.loadImage);

    // Only the first three names are used. The second album has two tracks and the others none,
    // yet every album item is expected to carry a loader.
    const QList<GalleryItem> albums =
        AlbumsView::prepareGalleryItems({album(names[0]), album(names[1], makeTracks(2)), album(names[2])}, &artDealer);
    EXPECT_EQ(titles(albums), names.mid(0, 3));
    for (const GalleryItem& item : albums)
        EXPECT_TRUE(item.loadImage);
    // An empty album list gives no items.
    EXPECT_TRUE(AlbumsView::prepareGalleryItems({}, &artDealer).isEmpty());
}

TEST_F(LibraryGalleriesTest, AlbumWithoutTracksLoadsNone)
{
    const QList<GalleryItem> items = AlbumsView::prepareGalleryItems({album(QStringLiteral("Empty"))}, &artDealer);
    // Awaiting the loader of a trackless album yields an empty optional rather than an error.
    const std::optional<ArtworkImage> picture = await(items[0].loadImage());
    EXPECT_FALSE(picture);
}

TEST_F(LibraryGalleriesTest, AlbumTilesShowTheirAlbumsArtwork)
{
    import({QStringLiteral("tagged.flac"), QStringLiteral("Café del Mar – ñ.mp3")});
    ASSERT_EQ(librarian.albums().size(), 2);
    AlbumsView view(&artDealer, &librarian);
    show(view);
    GalleryView* gallery = view.gallery();
    EXPECT_EQ(gallery->icon(), QStringLiteral("music.note.square.stack.fill"));
    GalleryItemView* withCover = tileTitled(gallery, QStringLiteral("Test Album"));
    GalleryItemView* without = tileTitled(gallery, QStringLiteral("Café del Mar"));
    ASSERT_TRUE(withCover && without);
    // Artwork arrives asynchronously, so the test waits until both tiles have stopped loading.
    ASSERT_TRUE(waitUntil([&] { return !withCover->isImageLoading() && !without->isImageLoading(); }));
    ASSERT_TRUE(withCover->image());
    // The expected picture is the cover fixture passed through the same displayPicture at the
    // tile's device pixel ratio. Three pixels are then compared within 3 per colour channel.
    const QImage expected =
        GalleryItemView::displayPicture(QImage(fixture(QStringLiteral("cover.png"))), withCover->devicePixelRatioF());
    ASSERT_EQ(withCover->image()->size(), expected.size());
    for (const QPoint at : {QPoint(60, 60), QPoint(125, 125), QPoint(190, 80)}) {
        const QColor shown = withCover->image()->pixelColor(at), want = expected.pixelColor(at);
        EXPECT_NEAR(shown.red(), want.red(), 3);
        EXPECT_NEAR(shown.green(), want.green(), 3);
        EXPECT_NEAR(shown.blue(), want.blue(), 3);
    }
    // The tile whose album has no cover keeps no image and shows no spinner once loading ends.
    EXPECT_FALSE(without->image());
    EXPECT_FALSE(without->isSpinnerShown());

    // A republish with the same titles in the same order keeps the tiles and the picture.
    QList<Album> albums = librarian.albums();
    // Only the UUIDs change; titles and order stay the same.
    for (Album& a : albums)
        a.uuid = QUuid::createUuid();
    librarian.updateResult(QStringLiteral("albums"), QVariant::fromValue(albums));
    // The same tile object is returned, so the tile was not rebuilt and its picture stays.
    EXPECT_EQ(tileTitled(gallery, QStringLiteral("Test Album")), withCover);
    EXPECT_TRUE(withCover->image());

    // An album without tracks loads none, and tries again when it comes into view again.
    librarian.updateResult(QStringLiteral("albums"), QVariant::fromValue(QList<Album>{album("No Tracks")}));
    ASSERT_EQ(gallery->items().size(), 1);
    GalleryItemView* empty = tileTitled(gallery, QStringLiteral("No Tracks"));
    ASSERT_TRUE(waitUntil([&] { return !empty->isImageLoading(); }));
    EXPECT_FALSE(empty->image());
    // Hiding and showing the view brings the tile into view again, which starts a new load. The
    // first wait sees that load begin and the second sees it end.
    view.hide();
    QCoreApplication::processEvents();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return empty->isImageLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return !empty->isImageLoading(); }));
    EXPECT_FALSE(empty->image());
}

TEST_F(LibraryGalleriesTest, ArtistAndGenreTilesShowTheirSymbolAndNeverLoad)
{
    ArtistsView artistsView(&librarian);
    GenresView genresView(&librarian);
    // Runs the same checks over the artists and genres views, each paired with its section and a
    // trace label.
    const struct
    {
        QWidget* view;
        GalleryView* gallery;
        LibraryViews section;
        const char* property;
    } screens[] = {{&artistsView, artistsView.gallery(), LibraryViews::artists, "artists"},
                   {&genresView, genresView.gallery(), LibraryViews::genres, "genres"}};
    librarian.updateResult(QStringLiteral("artists"), QVariant::fromValue(artists({"Zed", "", "Alan"})));
    librarian.updateResult(QStringLiteral("genres"), QVariant::fromValue(genres({"Rock", "", "Jazz"})));
    for (const auto& s : screens) {
        SCOPED_TRACE(s.property);
        show(*s.view);
        EXPECT_EQ(s.gallery->icon(), LibraryViewsInfo::icon(s.section));
        ASSERT_EQ(s.gallery->items().size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            GalleryItemView* tile = s.gallery->tileAt(i);
            EXPECT_TRUE(s.gallery->isTileVisible(i));
            EXPECT_EQ(tile->icon(), LibraryViewsInfo::icon(s.section));
            EXPECT_FALSE(tile->hasLoader());
            EXPECT_FALSE(tile->isImageLoading());
            EXPECT_FALSE(tile->isSpinnerShown());
        }
        // The empty name keeps its tile, with an empty title.
        EXPECT_EQ(s.gallery->tileAt(1)->title(), QString());
    }
    // Each follows its own list only.
    librarian.updateResult(QStringLiteral("artists"), QVariant::fromValue(artists({"Solo"})));
    // Only the artists gallery changes; the genres gallery still holds its three tiles.
    EXPECT_EQ(artistsView.gallery()->items().size(), 1);
    EXPECT_EQ(artistsView.gallery()->tileAt(0)->title(), QStringLiteral("Solo"));
    EXPECT_EQ(genresView.gallery()->items().size(), 3);
}

TEST_F(LibraryGalleriesTest, EmptyListsGiveEmptyGalleries)
{
    AlbumsView albumsView(&artDealer, &librarian);
    ArtistsView artistsView(&librarian);
    GenresView genresView(&librarian);
    // With nothing published yet, every gallery starts with no rows.
    for (GalleryView* gallery : {albumsView.gallery(), artistsView.gallery(), genresView.gallery()})
        EXPECT_EQ(gallery->rowCount(), 0);
}

TEST(PlaylistsViewTest, GreetsTheSelectedSection)
{
    PlaylistsView view(QStringLiteral("library:albums"));
    // The section text is inserted literally, markup and "%1" included.
    EXPECT_EQ(view.text(), QStringLiteral("Hello, Playlist: library:albums!"));
    view.setSelectedSection(QStringLiteral("<b>%1</b>"));
    EXPECT_EQ(view.text(), QStringLiteral("Hello, Playlist: <b>%1</b>!"));
}
