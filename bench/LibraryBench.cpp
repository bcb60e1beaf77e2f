// Reload of the browser lists (count + genres + artists + albums + tracks) over a generated
// library of 100,000 tracks, in three cache states, next to the bare SQL of the same queries;
// three keystrokes through Librarian; resident memory and the cache folder's size. Ends with a
// summary, one line per figure.

#include "Lib/TextKeys.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/LibraryCache.h"
#include "Services/LibraryQueries.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ids run from 1 to each count, so the scenarios' genre 7 and artist 123 always exist in a
// generated store.
constexpr int trackCount = 100000;
constexpr int artistCount = 5000;
constexpr int albumCount = 10000;
constexpr int genreCount = 60;

// Made in generateStore and deleted at the end of main, which removes its folder.
QTemporaryDir* root = nullptr;
QString storePath;
// Set only by generateStore, which is why scenarios() calls store() before it reads them.
QSet<PersistentId> oneGenre, oneArtist;

// Builds `words` words of one to three random syllables each, then leaves each word as it is,
// capitalises its first letter or upper-cases all of it, so names mix case and accents for the
// fold and sort keys.
QString makeName(QRandomGenerator& random, int words)
{
    static const QStringList syllables = {
        "ca", "fé", "lu", "mi", "ère", "bo", "zö", "ra", "ñe", "ki", "sø", "la", "an", "to", "vé",
        "da", "ré", "ma", "no", "çi", "el", "ja", "ze", "pa", "dó", "ri", "su", "be", "ka", "ly",
    };
    QStringList parts;
    for (int w = 0; w < words; ++w) {
        QString word;
        // bounded(3) yields 0 to 2, so each word has 1 to 3 syllables.
        const int n = 1 + int(random.bounded(3));
        for (int i = 0; i < n; ++i)
            word += syllables[int(random.bounded(syllables.size()))];
        switch (random.bounded(3)) {
        case 0: word[0] = word[0].toUpper(); break;
        case 1: word = word.toUpper(); break;
        default: break;
        }
        parts.append(word);
    }
    return parts.join(' ');
}

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time; without it the statement would point
// into utf8, which dies on return.
void bindText(sqlite3_stmt* s, int i, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Copied at bind time for the same reason as bindText.
void bindBlob(sqlite3_stmt* s, int i, const QByteArray& blob)
{
    sqlite3_bind_blob(s, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
}

// Fills a new store with bulk inserts in one transaction.
void generateStore()
{
    // BRAMLOW_BENCH_DIR keeps the generated store between runs; a temporary folder otherwise.
    const QString kept = qEnvironmentVariable("BRAMLOW_BENCH_DIR");
    root = new QTemporaryDir();
    const QString base = kept.isEmpty() ? root->path() : kept;
    // Set before the first store or Library is made, so every path the program derives from these
    // variables points under base.
    qputenv("XDG_CACHE_HOME", (base + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (base + "/data").toUtf8());
    storePath = base + "/library.sqlite3";
    // Assigned before the early return so a store kept from an earlier run still gets its
    // selections.
    oneGenre = {PersistentId(PersistentId::Entity::Genre, 7)};
    oneArtist = {PersistentId(PersistentId::Entity::Artist, 123)};
    // An existing file is taken as already filled; its contents are not checked.
    if (QFile::exists(storePath))
        return;
    QDir().mkpath(base);
    // The returned store is dropped; the tables it made stay in the file for the raw inserts
    // below.
    RecordStore::open(storePath); // schema

    // The fixed seed repeats names, links and numbers on every generation; the uuids from
    // QUuid::createUuid still differ.
    QRandomGenerator random(42);
    sqlite3* db = nullptr;
    sqlite3_open(storePath.toUtf8().constData(), &db);
    // One transaction for every insert; in SQLite's autocommit mode each step would otherwise
    // commit on its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);

    // Gives ids 1 to count and draws names until one is unused, so names are unique within a
    // table; reset reuses the prepared statement, and all five parameters are bound again each
    // row.
    auto insertNamed = [&](const char* sql, int count, int words, QSet<QString>& seen) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        for (int i = 1; i <= count; ++i) {
            QString name;
            do {
                name = makeName(random, words);
            } while (seen.contains(name));
            seen.insert(name);
            sqlite3_bind_int64(s, 1, i);
            bindText(s, 2, upperUuid());
            bindText(s, 3, name);
            bindText(s, 4, TextKeys::fold(name));
            bindBlob(s, 5, TextKeys::sortKey(name));
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    };
    // One set per table, so the same name may appear as a genre and as an artist.
    QSet<QString> genreNames, artistNames, albumTitles;
    insertNamed("INSERT INTO GenreData(id, uuid, name, nameFold, nameSort) VALUES (?,?,?,?,?)", genreCount, 1,
                genreNames);
    insertNamed("INSERT INTO ArtistData(id, uuid, name, nameFold, nameSort) VALUES (?,?,?,?,?)", artistCount, 2,
                artistNames);
    insertNamed("INSERT INTO AlbumData(id, uuid, title, titleFold, titleSort) VALUES (?,?,?,?,?)", albumCount, 3,
                albumTitles);

    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO TrackData(id, uuid, filePath, title, titleFold, titleSort, artist, composer,"
                       " album, albumArtist, trackNumber, trackTotal, discNumber, discTotal, duration, bpm,"
                       " sampleRate, releaseDate, comment, genre)"
                       " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &s, nullptr);
    for (int i = 1; i <= trackCount; ++i) {
        // Tracks 1 to 10 get album 1, track 11 gets album 2, track 100000 gets album 10000, so
        // each album holds exactly ten tracks.
        const int album = 1 + (i - 1) / 10; // ten tracks per album
        const int artist = 1 + int(random.bounded(artistCount));
        QString title = makeName(random, 1 + int(random.bounded(4)));
        // Every 50th track, 2,000 in all, gets the accented prefix.
        if (i % 50 == 0)
            title = "Café " + title; // accented titles for the "cafe" search
        sqlite3_bind_int64(s, 1, i);
        bindText(s, 2, upperUuid());
        bindText(s, 3, QString("/home/user/Music/%1/%2/%3.flac").arg(artist).arg(album).arg(i));
        bindText(s, 4, title);
        bindText(s, 5, TextKeys::fold(title));
        bindBlob(s, 6, TextKeys::sortKey(title));
        // Every 200th track, 500 in all, has a null artist.
        if (i % 200 == 0)
            sqlite3_bind_null(s, 7); // some tracks without artist
        else
            sqlite3_bind_int64(s, 7, artist);
        bindText(s, 8, makeName(random, 2));
        // Every 300th track, 333 in all, has a null album column.
        if (i % 300 == 0)
            sqlite3_bind_null(s, 9); // and without album
        else
            sqlite3_bind_int64(s, 9, album);
        // Derived from the computed album, never null even where the album column is: album 1
        // gives album artist 2, album 5000 gives 1.
        sqlite3_bind_int64(s, 10, 1 + (album % artistCount));
        // Numbers 1 to 10 within each album, matching the total of 10 bound next.
        sqlite3_bind_int64(s, 11, 1 + (i - 1) % 10);
        sqlite3_bind_int64(s, 12, 10);
        sqlite3_bind_int64(s, 13, 1);
        sqlite3_bind_int64(s, 14, 1);
        // bounded(400.0) is in [0, 400), so durations range from 60 up to just under 460.
        sqlite3_bind_double(s, 15, 60.0 + random.bounded(400.0));
        sqlite3_bind_int64(s, 16, 60 + random.bounded(120));
        sqlite3_bind_double(s, 17, 44100.0);
        // Release years 1960 to 2019, stored as text.
        bindText(s, 18, QString::number(1960 + random.bounded(60)));
        bindText(s, 19, "Comment");
        // Genre follows the computed album, so an album's ten tracks share one genre: genre 7
        // takes albums 6, 66, … 9966, which is 167 albums and 1,670 tracks.
        sqlite3_bind_int64(s, 20, 1 + (album % genreCount));
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    // The link sort keys that an insert through the store writes on the track row.
    sqlite3_exec(db,
                 "UPDATE TrackData SET artistSort = (SELECT nameSort FROM ArtistData WHERE id = TrackData.artist),"
                 " albumSort = (SELECT titleSort FROM AlbumData WHERE id = TrackData.album)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Closed before store() opens the same file through RecordStore.
    sqlite3_close(db);
}

std::shared_ptr<RecordStore> store()
{
    // A function-local static is initialised once, so generation and opening happen on the first
    // call and every later call shares the same store.
    static std::shared_ptr<RecordStore> shared = [] {
        generateStore();
        return RecordStore::open(storePath);
    }();
    return shared;
}

// An empty search or id set means no filter, and an empty sortBy means the default order.
struct Scenario
{
    const char* name;
    QString search;
    QSet<PersistentId> genres;
    QSet<PersistentId> artists;
    QList<TrackSortKey> sortBy;
};

QList<Scenario> scenarios()
{
    // Called for its side effect of filling oneGenre and oneArtist; since main calls scenarios()
    // first, generation happens before any benchmark runs.
    store(); // ids are known once generated
    return {
        {"none", {}, {}, {}, {}},
        {"search_a", "a", {}, {}, {}},
        {"search_cafe", "cafe", {}, {}, {}},
        {"one_genre", {}, oneGenre, {}, {}},
        {"one_artist", {}, {}, oneArtist, {}},
        {"title_desc", {}, {}, {}, {{TrackSortKey::Field::Title, TrackSortKey::Order::Descending}}},
    };
}

// Waits on each of the five fetches in turn and adds the count to the list sizes; the sum only
// keeps the results in use.
qsizetype reload(Library& library, const Scenario& s)
{
    qsizetype n = library.fetchTrackCount().result();
    n += library.fetchGenres(s.search).result().size();
    n += library.fetchArtists(s.genres, s.search).result().size();
    n += library.fetchAlbums(s.genres, s.artists, s.search).result().size();
    // The fourth filter is left empty here; sqlFloor binds null to the tracks query's third
    // parameter in its place.
    n += library.fetchTracks(s.sortBy, s.artists, s.genres, {}, s.search).result().size();
    return n;
}

void clearCache()
{
    QDir(LibraryCache<Track>::folderPath()).removeRecursively();
}

double cacheFolderMegabytes()
{
    qint64 bytes = 0;
    // Walks every regular file in the cache folder and its subfolders.
    QDirIterator it(LibraryCache<Track>::folderPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    // Bytes over 1,048,576: for example 5,242,880 bytes gives 5.0.
    return double(bytes) / (1024.0 * 1024.0);
}

// Figures gathered for the summary: milliseconds per timed run, megabytes per measure.
std::map<std::string, std::vector<double>> figures;

void record(const std::string& name, double value)
{
    figures[name].push_back(value);
}

// Times one reload; the rest of the iteration is paused.
qsizetype timedReload(Library& library, const Scenario& s, const std::string& figure)
{
    QElapsedTimer timer;
    // A separate wall clock, so the recorded figure covers the reload alone and not Google
    // Benchmark's own accounting.
    timer.start();
    const qsizetype n = reload(library, s);
    // Nanoseconds over 1e6 gives milliseconds: 12,500,000 ns is recorded as 12.5.
    record(figure, double(timer.nsecsElapsed()) / 1e6);
    return n;
}

// Each iteration times one reload by a new Library; the cache folder is emptied first when cold.
// The Library's end (which waits for the writes behind the reload) is not timed.
void reloadByNewLibrary(benchmark::State& state, const Scenario& s, bool cold)
{
    // Fetched before the loop so the generation on a first call is never inside timing.
    auto st = store();
    const std::string figure = std::string(cold ? "cold/" : "disk-warm/") + s.name;
    for (auto _ : state) {
        // Clearing the cache and building the Library stay outside the measured time.
        state.PauseTiming();
        if (cold)
            clearCache();
        auto library = std::make_unique<Library>(st);
        state.ResumeTiming();
        benchmark::DoNotOptimize(timedReload(*library, s, figure));
        // Pausing again keeps the Library's destruction out of the benchmark's time, and each
        // iteration starts with no write still pending.
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    // After the loop the folder holds what the last cold reload wrote, so both figures describe
    // one full reload's cache.
    if (cold) {
        state.counters["cache_MB"] = cacheFolderMegabytes();
        record(std::string("cache-size/") + s.name, cacheFolderMegabytes());
    }
}

// The Scenario is taken by value because RegisterBenchmark stores a copy of it for each registered
// benchmark.
void coldReload(benchmark::State& state, Scenario s)
{
    reloadByNewLibrary(state, s, true);
}

void diskWarmReload(benchmark::State& state, Scenario s)
{
    {
        clearCache();
        Library filler(store());
        reload(filler, s);
    }
    reloadByNewLibrary(state, s, false);
}

void memoryWarmReload(benchmark::State& state, Scenario s)
{
    auto st = store();
    clearCache();
    // One Library serves the untimed first reload and every timed one, so the timed runs reuse
    // whatever it keeps in memory.
    Library library(st);
    reload(library, s);
    const std::string figure = std::string("memory-warm/") + s.name;
    for (auto _ : state)
        benchmark::DoNotOptimize(timedReload(library, s, figure));
    // Read after all timed runs, so it includes the store, the generated data and the Library's
    // lists.
    state.counters["rss_MB"] = BenchSupport::processMemoryMiB("VmRSS");
    record(std::string("rss/") + s.name, BenchSupport::processMemoryMiB("VmRSS"));
}

// Three keystrokes 100 ms apart ("a", "ab", "abc") through Librarian, after a full reload: each
// starts a reload, none is cancelled. Timed from the last keystroke until its lists are published.
void threeKeystrokes(benchmark::State& state)
{
    auto st = store();
    clearCache();
    Library library(st);
    AppState appState;
    Librarian librarian(st, &library, &appState);
    // Runs a local event loop until the future finishes; when it has already finished, exec is
    // skipped, because a quit that came before exec would be lost and exec would never return.
    auto wait = [](QFuture<void> future) {
        QEventLoop loop;
        future.then(&loop, [&loop] { loop.quit(); });
        if (!future.isFinished())
            loop.exec();
    };
    wait(librarian.loadLibrary());
    for (auto _ : state) {
        // Each iteration first clears the search and waits for a full reload, untimed, so every
        // round of keystrokes starts from the same lists.
        appState.setSearchText({});
        wait(librarian.loadLibrary());
        QEventLoop loop;
        QElapsedTimer sinceLast;
        QFuture<void> last;
        const QStringList texts = {"a", "ab", "abc"};
        for (int i = 0; i < texts.size(); ++i) {
            // Timers fire at 0, 100 and 200 ms on the local loop; only the last keystroke starts
            // the clock and quits the loop once its own reload completes.
            QTimer::singleShot(100 * i, &loop, [&, i] {
                appState.setSearchText(texts[i]);
                QFuture<void> reload = librarian.loadLibrary();
                if (i == texts.size() - 1) {
                    sinceLast.start();
                    reload.then(&loop, [&loop] { loop.quit(); });
                }
            });
        }
        loop.exec();
        const double ms = double(sinceLast.nsecsElapsed()) / 1e6;
        // UseManualTime takes this value in seconds, so the milliseconds are divided by 1000.
        state.SetIterationTime(ms / 1000.0);
        record("keystrokes", ms);
    }
}

// The same five queries with no value assembly: step every row, read the key column.
void sqlFloor(benchmark::State& state, Scenario s)
{
    auto st = store();
    StoreContext context(st);
    context.prepare("PRAGMA cache_size = -65536").exec(); // as Library's own context
    context.prepare("PRAGMA temp_store = MEMORY").exec();
    // An empty set binds no value; any other set is passed as the JSON text from
    // StoreFetch::rowsJson.
    auto selection = [](const QSet<PersistentId>& ids, PersistentId::Entity e) -> std::optional<QString> {
        if (ids.isEmpty())
            return std::nullopt;
        return StoreFetch::rowsJson(ids, e);
    };
    // Folded the same way as the stored fold columns, so the parameter is compared with values of
    // the same form.
    const std::optional<QString> search = s.search.isEmpty() ? std::nullopt
                                                             : std::optional<QString>(TextKeys::fold(s.search));
    // The ORDER BY comes from the same sort list Library builds for the scenario's sortBy.
    const QByteArray tracksSql = QByteArray(LibraryQueries::tracksSql)
        + LibraryQueries::orderBy(Library::getAllSorts(s.sortBy));
    // Steps every row and sums the lengths of column 1, so each row is read and the total is used.
    auto drain = [](StoreStatement& stmt) {
        qsizetype n = 0;
        while (stmt.step())
            n += stmt.text(1).size();
        return n;
    };
    for (auto _ : state) {
        qsizetype n = context.count<TrackData>();
        // Statements are prepared again each iteration, so preparation counts in the measured
        // time.
        StoreStatement g = context.prepare(LibraryQueries::genresSql);
        g.bind(1, search);
        n += drain(g);
        StoreStatement ar = context.prepare(LibraryQueries::artistsSql);
        // Parameter positions follow each query's text: artists take search then genres, albums
        // take genres, artists, search, and tracks take artists, genres, null, search.
        ar.bind(1, search).bind(2, selection(s.genres, PersistentId::Entity::Genre));
        n += drain(ar);
        StoreStatement al = context.prepare(LibraryQueries::albumsSql);
        al.bind(1, selection(s.genres, PersistentId::Entity::Genre))
            .bind(2, selection(s.artists, PersistentId::Entity::Artist))
            .bind(3, search);
        n += drain(al);
        StoreStatement t = context.prepare(tracksSql);
        t.bind(1, selection(s.artists, PersistentId::Entity::Artist))
            .bind(2, selection(s.genres, PersistentId::Entity::Genre))
            .bind(3, std::nullopt)
            .bind(4, search);
        n += drain(t);
        benchmark::DoNotOptimize(n);
    }
}


std::string range(const std::vector<double>& values, const char* unit)
{
    if (values.empty())
        return "not measured";
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // The median is the element at size/2, the upper middle for even counts: {1, 2, 3, 4} gives 3.
    const double low = sorted.front(), high = sorted.back(), median = sorted[sorted.size() / 2];
    char text[96];
    // A spread under half a unit prints only the low value: runs of 12.2 and 12.6 ms print "12
    // ms".
    if (high - low < 0.5)
        std::snprintf(text, sizeof text, "%.0f %s", low, unit);
    else
        std::snprintf(text, sizeof text, "%.0f-%.0f %s (median %.0f)", low, high, unit, median);
    return text;
}

void printSummary()
{
    // Looks keys up with find, so a key that has no figures prints "not measured".
    auto line = [](const std::string& label, const std::string& key, const char* unit) {
        auto it = figures.find(key);
        std::printf("%s: %s\n", label.c_str(), it == figures.end() ? "not measured" : range(it->second, unit).c_str());
    };
    std::printf("\nSummary (ranges over the timed runs)\n");
    line("memory-warm full reload", "memory-warm/none", "ms");
    line("disk-warm full reload", "disk-warm/none", "ms");
    line("cold full reload", "cold/none", "ms");
    line("three keystrokes, last lists published after the last", "keystrokes", "ms");
    line("rss after load", "rss/none", "MiB");
    line("cache folder size", "cache-size/none", "MiB");
    std::printf("\nPer scenario\n");
    for (const Scenario& s : scenarios()) {
        const std::string n = s.name;
        // operator[] adds an empty vector for a missing key, which range also reports as "not
        // measured".
        std::printf("%s: memory-warm %s, disk-warm %s, cold %s, rss %s, cache folder %s\n", n.c_str(),
                    range(figures["memory-warm/" + n], "ms").c_str(), range(figures["disk-warm/" + n], "ms").c_str(),
                    range(figures["cold/" + n], "ms").c_str(), range(figures["rss/" + n], "MiB").c_str(),
                    range(figures["cache-size/" + n], "MiB").c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Constructed before anything that needs an application object or an event loop, such as
    // Librarian's futures and continuations.
    QCoreApplication app(argc, argv);
    // Calling scenarios() here generates and opens the store before registration, outside every
    // benchmark.
    for (const Scenario& s : scenarios()) {
        const std::string name = s.name;
        // Without a fixed count, the function runs several times while Google Benchmark picks the
        // iteration count, and every timed reload of every run is recorded in figures.
        benchmark::RegisterBenchmark(("SqlFloor/" + name).c_str(), sqlFloor, s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MemoryWarm/" + name).c_str(), memoryWarmReload, s)
            ->Unit(benchmark::kMillisecond);
        // Fixed counts keep the slow benchmarks short: two timed reloads for disk-warm and one for
        // cold per scenario.
        benchmark::RegisterBenchmark(("DiskWarm/" + name).c_str(), diskWarmReload, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(("Cold/" + name).c_str(), coldReload, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // Three rounds, each timed by SetIterationTime.
    benchmark::RegisterBenchmark("ThreeKeystrokes", threeKeystrokes)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after every benchmark has run and added its figures.
    printSummary();
    // Deleting the temporary folder removes it with its contents; a folder named by the
    // environment variable is left in place.
    delete root;
    return 0;
}
