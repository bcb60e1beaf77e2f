// Import throughput: a first import and a re-import of a music folder, against a plain
// single-threaded TagLib loop over the same files and against a walk + stat of the folder.
// After the single benchmarks, paired rounds (IMPORT_BENCH_ROUNDS, default 7) print the median
// speed ratios as the last two lines.
//
//   ImportBench [folder] [--benchmark_...]
//
// Without a folder, 20,000 small tagged files (mp3, flac, m4a, ogg, opus; 200 artists,
// 1,000 albums, a cover in one file of ten) are generated from the test fixtures into a temporary
// folder first; a folder that does not exist yet is generated the same way and kept. Every import uses a fresh store and fresh data and cache folders.

#include "Lib/AppLogger.h"
#include "Models/RecordStore.h"
#include "Platform/TagFile.h"
#include "Services/Importer.h"
#include "Services/TrackService.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// The folder being imported and its file list from Importer::collectFiles; both are set once in
// main and read by every benchmark.
QString g_folder;
QStringList g_files;

QString fixturesDir()
{
    // Fixtures are found relative to this source file's path at build time, so the source tree
    // must be present when the benchmark runs.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/fixtures");
}

// Peak resident memory since the last reset, in MiB.
void resetPeakMemory()
{
    // Writes to clear_refs for this process; if the file cannot be opened, nothing happens and the
    // run goes on.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

TagLib::FileName encoded(const QString& path)
{
    // The returned pointer points into a per-thread buffer, so it stays valid only until the same
    // thread calls again; each FileRef below is built before the next call.
    static thread_local QByteArray bytes;
    bytes = QFile::encodeName(path);
    return bytes.constData();
}

// Strips the embedded pictures of a copy of a tagged fixture.
bool stripPictures(const QString& path, const QString& ext)
{
    // Each branch opens the file by its encoded name, removes that format's picture entries and
    // saves; an unknown extension returns false without touching the file.
    const QByteArray name = QFile::encodeName(path);
    if (ext == "mp3") {
        TagLib::MPEG::File f(name.constData());
        if (auto* tag = f.ID3v2Tag())
            tag->removeFrames("APIC");
        return f.save();
    }
    if (ext == "flac") {
        TagLib::FLAC::File f(name.constData());
        f.removePictures();
        return f.save();
    }
    if (ext == "m4a") {
        TagLib::MP4::File f(name.constData());
        if (f.tag())
            f.tag()->removeItem("covr");
        return f.save();
    }
    if (ext == "ogg") {
        TagLib::Ogg::Vorbis::File f(name.constData());
        if (f.tag())
            f.tag()->removeAllPictures();
        return f.save();
    }
    if (ext == "opus") {
        TagLib::Ogg::Opus::File f(name.constData());
        if (f.tag())
            f.tag()->removeAllPictures();
        return f.save();
    }
    return false;
}

QStringList generateLibrary(const QString& folder, int count)
{
    const QStringList formats = {"mp3", "flac", "m4a", "ogg", "opus"};
    // Templates sit in a hidden subfolder, which walkAndStat skips because of the leading dot; the
    // folder is removed at the end.
    const QString templates = folder + QStringLiteral("/.templates");
    QDir().mkpath(templates);
    for (const QString& ext : formats) {
        const QString source = fixturesDir() + QStringLiteral("/tagged.") + ext;
        // "cover" keeps the fixture's embedded picture, while "plain" is a copy whose pictures are
        // stripped.
        QFile::copy(source, templates + QStringLiteral("/cover.") + ext);
        const QString plain = templates + QStringLiteral("/plain.") + ext;
        QFile::copy(source, plain);
        // Made writable by the owner so that TagLib can save into the copy.
        QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
        // A failure is only reported, and generation carries on with that template as it is.
        if (!stripPictures(plain, ext))
            std::fprintf(stderr, "could not strip the pictures of %s\n", qPrintable(plain));
    }

    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Runs of 20 files share an album and runs of 100 an artist: file 4321 becomes "Artist
        // 043/Album 0216/02 Song 4321.flac", since 4321 / 100 = 43, 4321 / 20 = 216, 4321 % 20 + 1
        // = 2 and 4321 % 5 = 1.
        const int artist = (i / 100) % 200;
        const int album = (i / 20) % 1000;
        paths << QStringLiteral("%1/Artist %2/Album %3/%4 Song %5.%6")
                     .arg(folder)
                     .arg(artist, 3, 10, QLatin1Char('0'))
                     .arg(album, 4, 10, QLatin1Char('0'))
                     .arg(i % 20 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i)
                     .arg(formats[i % formats.size()]);
    }
    // All folders are made up front, so the parallel copies below never create folders themselves.
    for (const QString& path : paths)
        QDir().mkpath(QFileInfo(path).path());

    QList<int> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    // Copies and tags in parallel; each index writes only its own path and only reads the
    // templates.
    QtConcurrent::blockingMap(indices, [&](int i) {
        const QString& path = paths[i];
        const QString ext = QFileInfo(path).suffix();
        // Every tenth file, those whose index is divisible by 10, gets the template with a cover.
        const QString source = templates + (i % 10 == 0 ? QStringLiteral("/cover.") : QStringLiteral("/plain.")) + ext;
        QFile::copy(source, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const QByteArray name = QFile::encodeName(path);
        // false: audio properties are not read, because only the tags are rewritten.
        TagLib::FileRef file(name.constData(), false);
        // A file that TagLib cannot open keeps the template's tags.
        if (file.isNull())
            return;
        // Tags are rewritten through the generic property map, so the same code serves all five
        // formats; DATE runs from 1960 to 2019, following the album number.
        TagLib::PropertyMap properties = file.file()->properties();
        auto set = [&](const char* key, const QString& value) {
            properties.replace(key, TagLib::StringList(TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8)));
        };
        const int artist = (i / 100) % 200;
        const int album = (i / 20) % 1000;
        set("TITLE", QStringLiteral("Song %1").arg(i));
        set("ARTIST", QStringLiteral("Artist %1").arg(artist));
        set("ALBUMARTIST", QStringLiteral("Artist %1").arg(artist));
        set("ALBUM", QStringLiteral("Album %1").arg(album));
        set("GENRE", QStringLiteral("Genre %1").arg(artist % 20));
        set("TRACKNUMBER", QString::number(i % 20 + 1));
        set("DATE", QString::number(1960 + album % 60));
        file.file()->setProperties(properties);
        file.save();
    });
    QDir(templates).removeRecursively();
    return paths;
}

// A plain walk of the folder with one stat per entry: the least that a re-import must do.
qint64 walkAndStat(const QByteArray& folder)
{
    qint64 entries = 0;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    std::vector<QByteArray> folders;
    while (const dirent* entry = ::readdir(dir)) {
        // Skips "." and ".." and any other entry whose name starts with a dot.
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat info;
        // lstat, so symbolic links are counted but never followed.
        if (::lstat(path.constData(), &info) != 0)
            continue;
        ++entries;
        if (S_ISDIR(info.st_mode))
            folders.push_back(path);
    }
    ::closedir(dir);
    // Subfolders are walked after this directory is closed, so only one directory handle is open
    // at a time.
    for (const QByteArray& sub : folders)
        entries += walkAndStat(sub);
    return entries;
}

// One pass of the plain TagLib loop: tags, property map and audio properties of every file.
qint64 plainTagLibLoop()
{
    // The checksum mixes string lengths, year, track, property count, length and rate, so the
    // compiler cannot drop the work.
    qint64 checksum = 0;
    for (const QString& path : g_files) {
        // true requests audio properties, read at Average accuracy.
        TagLib::FileRef file(encoded(path), true, TagLib::AudioProperties::Average);
        if (file.isNull())
            continue;
        const TagLib::Tag* tag = file.tag();
        checksum += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size()
            + tag->comment().size() + tag->year() + tag->track();
        const TagLib::PropertyMap properties = file.file()->properties();
        checksum += properties.size();
        if (const TagLib::AudioProperties* audio = file.audioProperties())
            checksum += audio->lengthInMilliseconds() + audio->sampleRate();
    }
    return checksum;
}

// Imports the folder into the store and waits for the run's end.
void importFolder(const std::shared_ptr<RecordStore>& store, TrackService& trackService, const QString& folder)
{
    // Blocks in a local event loop until the run's completion callback quits it; progress updates
    // are ignored.
    Importer importer(store, &trackService);
    QObject context;
    QEventLoop loop;
    importer.importFiles(folder).consume(
        &context, [](const ImporterStatus&) {}, [&](const std::optional<QString>& error) {
            if (error)
                std::fprintf(stderr, "import failed: %s\n", qPrintable(*error));
            // Reached on success and on error alike, so the loop ends once the run reports its
            // end.
            loop.quit();
        });
    loop.exec();
}

// A fresh store in fresh user folders.
struct FreshStore
{
    // dir is declared before store, so the store is destroyed before its folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<RecordStore> store;

    FreshStore()
    {
        // Points the process's data and cache folders into this temporary folder; the variables
        // stay set until the next FreshStore changes them.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        store = RecordStore::open(dir.filePath(QStringLiteral("data/library.sqlite3")));
    }
};

void report(benchmark::State& state)
{
    state.counters["files"] = double(g_files.size());
    // A rate counter: files times iterations divided by the elapsed time, so 20,000 files in 4 s
    // give 5,000 per second.
    state.counters["files_per_s"] =
        benchmark::Counter(double(g_files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    // VmHWM, the peak resident size, read once the benchmark has finished.
    state.counters["peak_MiB"] = BenchSupport::processMemoryMiB("VmHWM");
}

void BM_PlainTagLibLoop(benchmark::State& state)
{
    resetPeakMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainTagLibLoop());
    report(state);
}

void BM_WalkAndStat(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(walkAndStat(QFile::encodeName(g_folder)));
    report(state);
}

void BM_TagFileLoop(benchmark::State& state)
{
    resetPeakMemory();
    for (auto _ : state) {
        qint64 opened = 0;
        for (const QString& path : g_files)
            opened += TagFile::open(path) != nullptr;
        benchmark::DoNotOptimize(opened);
    }
    report(state);
}

void BM_ParallelTagFileLoop(benchmark::State& state)
{
    for (auto _ : state) {
        std::atomic<qint64> opened = 0;
        // Atomic because blockingMap runs the lambda on several threads at once.
        QtConcurrent::blockingMap(g_files, [&](const QString& path) { opened += TagFile::open(path) != nullptr; });
        benchmark::DoNotOptimize(opened.load());
    }
    report(state);
}

void BM_FirstImport(benchmark::State& state)
{
    resetPeakMemory();
    for (auto _ : state) {
        // Building and destroying the store run untimed; the inner scope makes the store and its
        // folder go away before timing resumes.
        state.PauseTiming();
        {
            FreshStore fresh;
            TrackService trackService(fresh.store);
            state.ResumeTiming();
            importFolder(fresh.store, trackService, g_folder);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    report(state);
}

void BM_Reimport(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshStore fresh;
            TrackService trackService(fresh.store);
            // The first import fills the store untimed; only the second one, over unchanged files,
            // is measured.
            importFolder(fresh.store, trackService, g_folder);
            resetPeakMemory();
            state.ResumeTiming();
            importFolder(fresh.store, trackService, g_folder);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    report(state);
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    // Nanoseconds converted to seconds.
    return clock.nsecsElapsed() / 1e9;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // An odd count takes the middle value and an even count averages the two middle ones: 7 rounds
    // give the 4th, 4 rounds the mean of the 2nd and 3rd.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Paired rounds: each round times the baseline and the import right after each other, so that
// both see the same machine; the summary is the median of the rounds' speed ratios (above 1:
// the import is faster than its baseline).
void pairedRounds(int rounds)
{
    QList<double> firstRatios, reimportRatios;
    double peak = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The baseline runs right before its import, so each ratio pairs two runs made close
        // together.
        const double loop = seconds([] { benchmark::DoNotOptimize(plainTagLibLoop()); });
        // A fresh store for each round; the same store then takes the re-import.
        FreshStore fresh;
        TrackService trackService(fresh.store);
        resetPeakMemory();
        const double first = seconds([&] { importFolder(fresh.store, trackService, g_folder); });
        peak = std::max(peak, BenchSupport::processMemoryMiB("VmHWM"));
        const double walk = seconds([] { benchmark::DoNotOptimize(walkAndStat(QFile::encodeName(g_folder))); });
        const double again = seconds([&] { importFolder(fresh.store, trackService, g_folder); });
        // Baseline time over import time: a 10 s loop against a 5 s import gives 2.0.
        firstRatios << loop / first;
        reimportRatios << walk / again;
        std::printf("round %d: TagLib loop %.2f s, first import %.2f s (%.2fx); walk+stat %.3f s, "
                    "re-import %.3f s (%.2fx)\n",
                    round, loop, first, loop / first, walk, again, walk / again);
        std::fflush(stdout);
    }
    // Takes the list by value, so sorting leaves the caller's order alone; it prints the lowest
    // and highest ratio with two decimals.
    const auto range = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1-%2").arg(v.first(), 0, 'f', 2).arg(v.last(), 0, 'f', 2);
    };
    std::printf("peak memory of a first import: %.0f MiB\n", peak);
    std::printf("first import vs TagLib loop: %.2fx (rounds %s)\n", median(firstRatios), qPrintable(range(firstRatios)));
    std::printf("re-import vs walk+stat: %.2fx (rounds %s)\n", median(reimportRatios), qPrintable(range(reimportRatios)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Called before argv is read, because it removes the --benchmark_ flags it knows, which leaves
    // argv[1] as the folder when one is given.
    benchmark::Initialize(&argc, argv);

    // 40,000 journal entries ("Skipping ...") would only measure the journal.
    AppLogger::setSink([](const AppLogger::Entry&) {});

    // Set only when generating into a temporary directory, which is removed at exit; a folder
    // named on the command line is kept.
    std::unique_ptr<QTemporaryDir> generated;
    if (argc > 1) {
        g_folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        // An existing folder is used as it stands, without being generated again.
        if (!QFileInfo::exists(g_folder)) {
            std::fprintf(stderr, "generating 20000 files in %s (kept) ...\n", qPrintable(g_folder));
            generateLibrary(g_folder, 20000);
        }
    } else {
        generated = std::make_unique<QTemporaryDir>();
        g_folder = generated->filePath(QStringLiteral("Music"));
        std::fprintf(stderr, "generating 20000 files in %s ...\n", qPrintable(g_folder));
        generateLibrary(g_folder, 20000);
    }
    try {
        // collectFiles can throw FolderError; its description is printed and the program exits
        // with 1.
        g_files = Importer::collectFiles(g_folder);
    } catch (const FolderError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description));
        return 1;
    }
    std::fprintf(stderr, "%lld files in %s\n", qlonglong(g_files.size()), qPrintable(g_folder));

    // Each single benchmark runs once; the paired rounds afterwards supply the repeated figures.
    benchmark::RegisterBenchmark("PlainTagLibLoop", BM_PlainTagLibLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WalkAndStat", BM_WalkAndStat)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TagFileLoop", BM_TagFileLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ParallelTagFileLoop", BM_ParallelTagFileLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstImport", BM_FirstImport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Reimport", BM_Reimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // An unset, zero, negative or non-numeric value falls back to 7 rounds.
    const int rounds = qEnvironmentVariableIntValue("IMPORT_BENCH_ROUNDS");
    pairedRounds(rounds > 0 ? rounds : 7);
    return 0;
}
