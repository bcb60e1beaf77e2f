// The album gallery at 1,000 and 10,000 albums: build and first paint, and resident memory
// after scrolling from top to bottom with every cover loaded.

#include "Components/Gallery/GalleryItemView.h"
#include "Components/Gallery/GalleryView.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Services/ArtDealer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Views/Content/AlbumsView.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFuture>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Created in main after QApplication and deleted at exit; it holds the store and art folders used
// by buildAndFirstPaint and the cache folder set through XDG_CACHE_HOME.
QTemporaryDir* root = nullptr;

// Albums with one track each; the tracks name no stored record, so their loads yield none.
QList<Album> makeAlbums(int count)
{
    // Track ids start at 1000000 and album ids at 1, so the two ranges do not meet at the counts
    // used here; every title carries its own number.
    QList<Album> albums;
    albums.reserve(count);
    for (int i = 0; i < count; ++i) {
        Track track(PersistentId(PersistentId::Entity::Track, 1000000 + i), QUuid::createUuid(),
                    QStringLiteral("/music/%1.flac").arg(i), QStringLiteral("Track %1").arg(i));
        albums.append(Album(PersistentId(PersistentId::Entity::Album, i + 1), QUuid::createUuid(),
                            QStringLiteral("Album number %1 with a longer title").arg(i), {}, false, {track}));
    }
    return albums;
}

// Grain laid over every cover, so that covers pack about as badly as photographs do.
const QImage& grain()
{
    // Built on first use and shared by every cover; the fixed seed 7 makes the grain the same on
    // every run.
    static const QImage image = [] {
        QImage noise(600, 600, QImage::Format_ARGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                const int v = int(random.bounded(256));
                // Grey with alpha 60, so drawing it over the gradient adds noise without hiding
                // the colours.
                line[x] = qRgba(v, v, v, 60);
            }
        }
        return noise;
    }();
    return image;
}

// A decoded cover as the artwork service hands it out: 600 x 600, different for each album.
QImage makeCover(int i)
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    // Hues step 37 degrees per album and wrap at 360: album 10 starts at 370 % 360 = 10 and ends
    // 120 degrees later, at 130.
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 220, 90));
    painter.fillRect(image.rect(), gradient);
    // Offsets of up to 6 and 4 pixels shift the grain for each album, so neighbouring covers
    // differ beyond their colours.
    painter.drawImage(QPoint((i * 13) % 7, (i * 7) % 5), grain());
    return image;
}

void processUntil(const std::function<bool()>& done)
{
    // Processes events in 5 ms slices between checks and gives up after 60 s, so a condition that
    // never holds cannot stall the run forever.
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From a published album list to the first painted frame of a new album gallery.
void buildAndFirstPaint(benchmark::State& state)
{
    // Store, services and the album list are built once outside the loop; only creating the view
    // and its first render are timed.
    auto store = RecordStore::open(root->filePath(QStringLiteral("library.sqlite3")));
    AppState appState;
    Library library(store);
    Librarian librarian(store, &library, &appState);
    ArtDealer artDealer(store, {}, root->filePath(QStringLiteral("art")));
    // Publishes the album list under "albums" before any view is built.
    librarian.updateResult(QStringLiteral("albums"), QVariant::fromValue(makeAlbums(int(state.range(0)))));
    QImage frame(1300, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = std::make_unique<AlbumsView>(&artDealer, &librarian);
        view->resize(frame.size());
        view->show();
        view->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        // Destruction and the deferred deletions it queues run untimed, so they do not add to the
        // next iteration.
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Resident memory before and after loading every cover by scrolling the whole gallery.
void scrollWithCovers(benchmark::State& state)
{
    const int count = int(state.range(0));
    QList<GalleryItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("Album %1").arg(i);
        // Each item's loader returns a finished future holding a freshly drawn cover, so the cost
        // of a load is drawing, not I/O.
        items.append(GalleryItem(title, title, std::nullopt, [i] {
            return QtFuture::makeReadyFuture(std::optional<ArtworkImage>(makeCover(i)));
        }));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Resident memory is read untimed, before the gallery exists.
        const double before = BenchSupport::processMemoryMiB("VmRSS");
        state.ResumeTiming();
        auto gallery = std::make_unique<GalleryView>(items, QStringLiteral("music.note.square.stack.fill"));
        gallery->resize(1300, 900);
        gallery->show();
        QScrollBar* bar = gallery->verticalScrollBar();
        // Steps one viewport height at a time until the scroll bar's maximum, so every row passes
        // through view.
        for (int y = 0;; y += gallery->viewport()->height()) {
            bar->setValue(y);
            // Wait for the loads of the tiles in view (the rows around the scroll position).
            const int pitch = gallery->rowRect(1).top() - gallery->rowRect(0).top();
            // The row pitch comes from the first two rows; the range runs from one row above the
            // view to two rows past it: with pitch 300, y 900 and a viewport of 900, rows 2 to 7,
            // that is items 2 * columns up to 8 * columns.
            const qsizetype from = std::max(0, y / pitch - 1) * GalleryView::columns;
            const qsizetype to = std::min<qsizetype>(count, (y + gallery->viewport()->height()) / pitch + 2)
                * GalleryView::columns;
            processUntil([&] {
                // Also clamped to count here; tiles that are not visible count as done.
                for (qsizetype i = from; i < std::min<qsizetype>(to, count); ++i) {
                    GalleryItemView* tile = gallery->isTileVisible(i) ? gallery->tileAt(i) : nullptr;
                    if (tile && tile->isImageLoading())
                        return false;
                }
                return true;
            });
            // Checked after the wait, so the last screen's loads also finish before the loop ends.
            if (y >= bar->maximum())
                break;
        }
        state.PauseTiming();
        int loaded = 0;
        // Counted untimed over all items after the scroll.
        for (qsizetype i = 0; i < count; ++i)
            loaded += bool(gallery->tileAt(i)->image());
        state.counters["covers_loaded"] = loaded;
        // Growth of VmRSS in MiB across the whole scroll.
        state.counters["rss_growth_MB"] = BenchSupport::processMemoryMiB("VmRSS") - before;
        gallery.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform unless the caller chose one, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    root = new QTemporaryDir;
    // Set before any service starts, so caches go into the temporary folder.
    qputenv("XDG_CACHE_HOME", root->filePath(QStringLiteral("cache")).toUtf8());
    benchmark::RegisterBenchmark("AlbumGallery/BuildAndFirstPaint", buildAndFirstPaint)
        ->Arg(1000)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("AlbumGallery/ScrollWithCovers", scrollWithCovers)
        ->Arg(1000)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleted after the benchmarks, which removes its folder.
    delete root;
    return 0;
}
