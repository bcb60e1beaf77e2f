// Inserts tracks the way an import does: for each file, find-or-create the artist, album and
// genre by exact lookup (one save per created record), then insert the track and save.

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/TrackData.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Looks for an exact match through the where clause with one binding and returns the first record
// found; otherwise it builds R from the value, inserts it and saves at once, so the next lookup of
// that value finds it.
template <class R>
std::shared_ptr<R> findOrCreate(StoreContext& context, const char* where, const QString& value, qint64& created)
{
    StoreFetch exact;
    exact.where = QString::fromLatin1(where);
    exact.bindings = {value};
    const auto found = context.fetch<R>(exact);
    if (!found.isEmpty())
        return found.first();
    auto record = std::make_shared<R>(value);
    context.insert(record);
    context.save();
    ++created;
    return record;
}

void BM_ImportLikeInsert(benchmark::State& state)
{
    // The registration passes 100000 as the only argument.
    const int trackCount = int(state.range(0));
    qint64 records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a new, empty store in its own folder, built with timing paused; the
        // folder goes when the iteration's scope ends.
        QTemporaryDir dir;
        auto store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
        StoreContext context(store);
        records = 0;
        state.ResumeTiming();

        for (int i = 0; i < trackCount; ++i) {
            // i % 5000 gives 5,000 artists, i / 10 gives 10,000 albums and i % 40 gives 40 genres,
            // so one run creates 15,040 linked records besides the 100,000 tracks.
            const QString artistName = QStringLiteral("Artist %1").arg(i % 5000);
            const QString albumTitle = QStringLiteral("Album %1").arg(i / 10);
            const QString genreName = QStringLiteral("Genre %1").arg(i % 40);
            auto artist = findOrCreate<ArtistData>(context, "ArtistData.name = ?", artistName, records);
            auto album = findOrCreate<AlbumData>(context, "AlbumData.title = ?", albumTitle, records);
            auto genre = findOrCreate<GenreData>(context, "GenreData.name = ?", genreName, records);
            auto track = std::make_shared<TrackData>(
                QStringLiteral("/music/%1/%2/%3.flac").arg(artistName, albumTitle).arg(i),
                QStringLiteral("Track %1").arg(i), artist, QStringLiteral("Composer %1").arg(i % 700), album,
                nullptr, i % 10 + 1, 10, 1, 1, 180.0 + i % 120, 120, 44100.0, QStringLiteral("1999"), std::nullopt,
                genre);
            context.insert(track);
            // One save per track, as the import this imitates does for each file.
            context.save();
            ++records;
        }
    }
    // Counts the last iteration only: 115,040 for 100,000 tracks; the rate counters multiply by
    // the iteration count.
    state.counters["records"] = double(records);
    state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["tracks/s"] = benchmark::Counter(double(trackCount) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// Real time with a single iteration, because each iteration builds a whole store.
BENCHMARK(BM_ImportLikeInsert)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
