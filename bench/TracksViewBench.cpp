// The tracks screen over 100,000 published tracks, 5,000 artists and 10,000 albums, offscreen in a
// 1600x1000 window: from a publish to the painted screen, a selection click, a scroll through the
// whole table.

#include "Models/Album.h"
#include "Models/AppState.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/RecordStore.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/MediaPlayer.h"
#include "Views/Content/Tracks/ColumnBrowser/ColumnBrowserView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"
#include "Views/Content/Tracks/TracksTableView.h"
#include "Views/Content/TracksView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int trackCount = 100000;
constexpr int artistCount = 5000;
constexpr int albumCount = 10000;
constexpr int genreCount = 60;

// Plays nothing.
class SilentPlayer : public MediaPlayer
{
public:
    // Each override returns at once, so Discjockey can call the player without any sound being
    // made.
    void play(const Track&) override {}
    void pause() override {}
    void resume() override {}
};

// Like the other benchmark's generator but with fewer syllables and every word capitalised.
QString makeName(QRandomGenerator& random, int words)
{
    static const QStringList syllables = {"ca", "fé", "lu", "mi", "ère", "bo", "zö", "ra", "ñe", "ki",
                                          "sø", "la", "an", "to", "vé", "da", "ré", "ma", "no", "çi"};
    QStringList parts;
    for (int w = 0; w < words; ++w) {
        QString word;
        const int n = 1 + int(random.bounded(3));
        for (int i = 0; i < n; ++i)
            word += syllables[int(random.bounded(syllables.size()))];
        word[0] = word[0].toUpper();
        parts.append(word);
    }
    return parts.join(' ');
}

// Model values built in memory only, never written to a store; index 0 of each array is in id
// order, index 1 is the same list reversed.
struct Library100k
{
    QList<Track> tracks;
    QList<Track> reordered; // the same tracks, in another order
    QList<Genre> genres[2];
    QList<Artist> artists[2];
    QList<Album> albums[2];

    Library100k()
    {
        QRandomGenerator random(42);
        // The links made from each record are what the albums and tracks below point to.
        QList<Indirect<Genre>> genreLinks;
        QList<Indirect<Artist>> artistLinks;
        QList<Indirect<Album>> albumLinks;
        for (int i = 1; i <= genreCount; ++i) {
            Genre g(PersistentId(PersistentId::Entity::Genre, i), QUuid::createUuid(), makeName(random, 1));
            genres[0].append(g);
            genreLinks.append(g);
        }
        for (int i = 1; i <= artistCount; ++i) {
            Artist a(PersistentId(PersistentId::Entity::Artist, i), QUuid::createUuid(), makeName(random, 2));
            artists[0].append(a);
            artistLinks.append(a);
        }
        for (int i = 1; i <= albumCount; ++i) {
            // Each album points to a random artist.
            Album a(PersistentId(PersistentId::Entity::Album, i), QUuid::createUuid(), makeName(random, 3),
                    artistLinks[int(random.bounded(artistCount))]);
            albums[0].append(a);
            albumLinks.append(a);
        }
        tracks.reserve(trackCount);
        for (int i = 1; i <= trackCount; ++i) {
            Track t(PersistentId(PersistentId::Entity::Track, i), QUuid::createUuid(),
                    QStringLiteral("/home/user/Music/%1/%2.flac").arg(i / 10).arg(i),
                    makeName(random, 1 + int(random.bounded(4))));
            t.edit().artist = artistLinks[int(random.bounded(artistCount))];
            // (i - 1) / 10 gives ten tracks per album and uses all 10,000 albums.
            t.edit().album = albumLinks[(i - 1) / 10];
            t.edit().genre = genreLinks[int(random.bounded(genreCount))];
            t.edit().trackNumber = (i - 1) % 10 + 1;
            t.edit().trackTotal = 10;
            t.edit().discNumber = 1;
            t.edit().duration = 60 + random.bounded(600.0);
            t.edit().bpm = 60 + int(random.bounded(120));
            tracks.append(std::move(t));
        }
        reordered = tracks;
        std::reverse(reordered.begin(), reordered.end());
        genres[1] = genres[0];
        std::reverse(genres[1].begin(), genres[1].end());
        artists[1] = artists[0];
        std::reverse(artists[1].begin(), artists[1].end());
        albums[1] = albums[0];
        std::reverse(albums[1].begin(), albums[1].end());
    }
};

// Each benchmark gets its own empty store; the lists reach the view through publish, not from the
// store.
struct Screen
{
    QTemporaryDir dir;
    std::shared_ptr<RecordStore> store;
    std::unique_ptr<Library> library;
    AppState appState;
    std::unique_ptr<Librarian> librarian;
    std::unique_ptr<Discjockey> dj;
    std::unique_ptr<TracksView> view;

    Screen()
    {
        // Set before any object that may read the configuration is made.
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        store = RecordStore::open(dir.filePath("library.sqlite3"));
        library = std::make_unique<Library>(store);
        librarian = std::make_unique<Librarian>(store, library.get(), &appState);
        dj = std::make_unique<Discjockey>(librarian.get(), std::make_unique<SilentPlayer>());
        view = std::make_unique<TracksView>(&appState, librarian.get(), dj.get());
        view->resize(1600, 1000);
        view->show();
        paint();
    }
    // view and dj are destroyed before librarian, appState and library, which they point to.
    ~Screen()
    {
        view.reset();
        dj.reset();
    }

    // Hands a list to Librarian under the property name; the names used here are "tracks",
    // "genres", "artists" and "albums".
    void publish(const char* property, const QVariant& value) { librarian->updateResult(property, value); }
    // Runs the pending layouts and paints the whole screen at once.
    void paint()
    {
        // Processing events first lets queued updates from publish and pending layouts run;
        // repaint then paints synchronously.
        QCoreApplication::processEvents();
        view->repaint();
    }
};

// Built once and shared; main calls it before registration so no benchmark pays for building it.
Library100k& data()
{
    static Library100k instance;
    return instance;
}

// A new track list of the given size is published and the screen painted; the published lists
// alternate between two orders so every publish changes the rows.
void publishTracks(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool withSelection = state.range(1) != 0;
    // lists[1] takes the last n of the reversed list, which are the same first n tracks in
    // reverse: for n = 10,000, ids 10,000 down to 1.
    const QList<Track> lists[2] = {data().tracks.mid(0, n), data().reordered.mid(trackCount - n)};
    Screen screen;
    if (withSelection) {
        QSet<PersistentId> selected;
        // range(1) is the step: 100 selects 1,000 tracks out of 100,000, and 10 selects 10,000.
        for (int i = 0; i < n; i += int(state.range(1)))
            selected.insert(lists[0][i].id());
        screen.appState.setSelectedTracks(selected);
    }
    int flip = 0;
    for (auto _ : state) {
        screen.publish("tracks", QVariant::fromValue(lists[flip]));
        screen.paint();
        flip ^= 1;
    }
    // Lets Complexity(oN) fit the time against the list size.
    state.SetComplexityN(n);
}

// The three browser lists are published and the screen painted.
void publishColumns(benchmark::State& state)
{
    Screen screen;
    screen.publish("tracks", QVariant::fromValue(data().tracks));
    screen.paint();
    int flip = 0;
    for (auto _ : state) {
        screen.publish("genres", QVariant::fromValue(data().genres[flip]));
        screen.publish("artists", QVariant::fromValue(data().artists[flip]));
        screen.publish("albums", QVariant::fromValue(data().albums[flip]));
        screen.paint();
        flip ^= 1;
    }
}

// A plain click on a row of the table: the selection written to AppState and the table repainted.
void selectionClick(benchmark::State& state)
{
    Screen screen;
    screen.publish("tracks", QVariant::fromValue(data().tracks));
    screen.paint();
    TracksTableView* table = screen.view->table();
    int row = 0;
    for (auto _ : state) {
        // Clicks the title cell's centre on rows 0 to 19 in turn, so each click picks a different
        // row.
        const QPoint at = table->visualRect(table->model()->index(row, TracksTableColumn::Title)).center();
        // The press has the left button held; the release has no buttons held.
        QMouseEvent press(QEvent::MouseButtonPress, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &press);
        QCoreApplication::sendEvent(table->viewport(), &release);
        table->viewport()->repaint();
        row = (row + 1) % 20;
    }
    // A plain click should leave exactly one selected track; otherwise the run is marked as
    // failed.
    if (screen.appState.selectedTracks().size() != 1)
        state.SkipWithError("the click selected nothing");
}

// Scrolls the table from top to bottom a page at a time, painting every page.
void scrollWholeTable(benchmark::State& state)
{
    Screen screen;
    screen.publish("tracks", QVariant::fromValue(data().tracks));
    screen.paint();
    TracksTableView* table = screen.view->table();
    QScrollBar* bar = table->verticalScrollBar();
    qint64 pages = 0;
    for (auto _ : state) {
        // Steps by one page until the maximum, painting each position; the reset to the top keeps
        // the next iteration starting from the same place.
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            table->viewport()->repaint();
            ++pages;
        }
        bar->setValue(0);
    }
    // Pages averaged per iteration; the inverted rate reports elapsed time per page.
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kAvgIterations);
    state.counters["per_page_us"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform must be chosen before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    data();
    // Four list sizes with no selection.
    benchmark::RegisterBenchmark("PublishTracks", publishTracks)
        ->ArgsProduct({{10000, 25000, 50000, 100000}, {0}})
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
    // With every hundredth or tenth track selected: the selection is shown again after each publish.
    benchmark::RegisterBenchmark("PublishTracksWithSelection", publishTracks)
        ->Args({100000, 100})->Args({100000, 10})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PublishColumns", publishColumns)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SelectionClick", selectionClick)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScrollWholeTable", scrollWholeTable)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
