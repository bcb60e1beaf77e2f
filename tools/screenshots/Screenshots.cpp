// Renders every screen of the program offscreen into PNG files, over a library of the test
// fixtures and a few thousand generated tracks. A tool for developers, not part of the program.
//
//   Screenshots OUTPUT_DIR FIXTURES_DIR [--dark] [--suffix TEXT] [--screen WIDTHxHEIGHT]

#include "Bramlow.h"
#include "Lib/Preferences.h"
#include "Models/AlbumData.h"
#include "Models/AppState.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/StoreLocation.h"
#include "Models/TrackData.h"
#include "Services/Discjockey.h"
#include "Services/Importer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/MediaPlayer.h"
#include "Services/TrackService.h"
#include "Views/MainView.h"
#include "Views/Onboarding/FolderPicker.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Sidebar/Player/PlayerInfo/ArtworkView.h"
#include "Views/Sidebar/Player/PlayerInfo/PlayerInfoView.h"
#include "Views/Settings/SettingsView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRandomGenerator>
#include <QSet>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Folder and name suffix for every picture; both are set once in main before anything is saved.
QString outDir;
QString suffix;

bool waitFor(const std::function<bool()>& condition, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is evaluated again here, so the result also holds when it turned true exactly
    // at the deadline.
    return condition();
}

// Lets animations and queued work run their course before a picture is taken.
void settle()
{
    // Always waits the full 800 milliseconds, even when nothing is pending.
    QDeadlineTimer deadline(800);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void saveNow(QWidget* widget, const QString& name)
{
    const QString path = QDir(outDir).filePath(name + suffix + QStringLiteral(".png"));
    // Each written path goes to standard output and each failure to standard error; either way the
    // run goes on.
    if (!widget->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void save(QWidget* widget, const QString& name)
{
    settle();
    saveNow(widget, name);
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1f, 0x1f, 0x22), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x2a));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    p.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x48));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x55));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    // Disabled text in all three roles uses one dimmed grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x86));
    return p;
}

// A few thousand tracks over invented artists, albums and genres.
void generateLibrary(const std::shared_ptr<RecordStore>& store, int count)
{
    static const char* words[] = {"Blue", "Night", "River", "Golden", "Silent", "Paper", "Electric", "Summer",
                                  "Hollow", "Northern", "Velvet", "Glass", "Wild", "Distant", "Crimson",
                                  "Morning", "Echo", "Stone", "Neon", "Winter", "Lantern", "Harbor", "Ghost",
                                  "Orchard", "Satellite", "Canyon", "Honey", "Static", "Mirror", "Thunder"};
    static const char* genres[] = {"Rock", "Jazz", "Electronic", "Folk", "Classical", "Hip-Hop", "Ambient",
                                   "Soul", "Blues", "Pop", "Metal", "Reggae", "Country", "Funk"};
    // A fixed seed, so every run generates the same library and the pictures can be compared
    // between runs.
    QRandomGenerator random(20261213);
    auto word = [&] { return QString::fromUtf8(words[random.bounded(int(std::size(words)))]); };
    StoreContext context(store);
    QList<std::shared_ptr<GenreData>> genreRecords;
    for (const char* name : genres) {
        genreRecords.append(std::make_shared<GenreData>(QString::fromUtf8(name)));
        context.insert(genreRecords.last());
    }
    QList<std::shared_ptr<ArtistData>> artists;
    QSet<QString> names;
    // Names are drawn until 160 distinct ones exist, and a repeated name is drawn again. Every
    // third artist, counted by the list size before adding, gets the "The X Ys" form.
    while (artists.size() < 160) {
        const QString name = artists.size() % 3 == 0 ? QStringLiteral("The %1 %2s").arg(word(), word())
                                                     : QStringLiteral("%1 %2").arg(word(), word());
        if (names.contains(name))
            continue;
        names.insert(name);
        artists.append(std::make_shared<ArtistData>(name));
        context.insert(artists.last());
    }
    struct AlbumInfo
    {
        std::shared_ptr<AlbumData> album;
        std::shared_ptr<ArtistData> artist;
        std::shared_ptr<GenreData> genre;
        int tracks = 0;
    };
    QList<AlbumInfo> albums;
    QSet<QString> titles;
    // Likewise 320 distinct album titles, each with a random artist and genre.
    while (albums.size() < 320) {
        const QString title = QStringLiteral("%1 %2").arg(word(), word());
        if (titles.contains(title))
            continue;
        titles.insert(title);
        auto artist = artists[random.bounded(int(artists.size()))];
        auto album = std::make_shared<AlbumData>(title, artist);
        context.insert(album);
        albums.append(AlbumInfo{album, artist, genreRecords[random.bounded(int(genreRecords.size()))], 0});
    }
    // Genres, artists and albums are saved before any track that links to them is made.
    context.save();
    QList<std::pair<std::shared_ptr<TrackData>, const AlbumInfo*>> made;
    for (int i = 0; i < count; ++i) {
        // The reference points into `albums`, which no longer changes size, so the pointers kept
        // in `made` stay valid.
        AlbumInfo& info = albums[random.bounded(int(albums.size()))];
        // Track numbers run 1, 2, 3, ... within each album, in the order the album is drawn.
        const int number = ++info.tracks;
        const QString title = random.bounded(4) == 0 ? QStringLiteral("%1 of the %2 %3").arg(word(), word(), word())
                                                     : QStringLiteral("%1 %2").arg(word(), word());
        auto track = std::make_shared<TrackData>(
            QStringLiteral("/music/generated/%1.flac").arg(i), title, info.artist, std::nullopt, info.album,
            info.artist, number, std::nullopt, 1, std::nullopt, 90.0 + random.bounded(330), 80 + random.bounded(100),
            44100.0, QStringLiteral("2019"), std::nullopt, info.genre);
        context.insert(track);
        made.append({track, &info});
    }
    // The total is only known once every track is drawn: an album drawn 12 times gets a total of
    // 12 on all of its tracks.
    for (const auto& [track, info] : made) // each album's track count, once all are made
        track->trackTotal = info->tracks;
    context.save();
}

void importFolder(const std::shared_ptr<RecordStore>& store, const QString& folder)
{
    TrackService service(store);
    Importer importer(store, &service);
    bool ended = false;
    QObject context;
    // Progress is ignored; only the end callback, with or without an error text, stops the wait.
    importer.importFiles(folder).consume(&context, [](const ImporterStatus&) {},
                                         [&](const std::optional<QString>&) { ended = true; });
    // Blocks for at most waitFor's default of sixty seconds.
    waitFor([&] { return ended; });
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Points the user folders at a temporary folder before any preferences or store path is read,
    // so the run leaves the real ones untouched.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    // The offscreen platform's own screen is 800 pixels wide, and the main window is clamped to
    // its screen: a desktop screen of 1920 x 1200 instead (or the size given), in pixels of the
    // scale asked for.
    QSize screen(1920, 1200);
    // Scans the raw arguments before the application exists, because the screen file must be in
    // place before the platform starts. A malformed or non-positive size keeps the default.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--screen") {
            const QList<QByteArray> size = QByteArray(argv[i + 1]).split('x');
            if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
                screen = QSize(size[0].toInt(), size[1].toInt());
        }
    }
    // Only applies when the platform variable is exactly "offscreen". The screen is written in
    // device pixels: 1280x800 with QT_SCALE_FACTOR 2 becomes a 2560 x 1600 screen. An unset or
    // zero scale counts as 1.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const int scale = std::max(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
        QFile config(home.filePath(QStringLiteral("screen.json")));
        if (config.open(QIODevice::WriteOnly)
            && config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96}]})")
                                .arg(screen.width() * scale)
                                .arg(screen.height() * scale)
                                .toUtf8())
                > 0) {
            config.close();
            // The platform variable is replaced only when the file was written, so a failed write
            // leaves the default offscreen screen.
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        }
    }
    // Names are set before anything reads settings, so preferences land under the temporary config
    // folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Bramlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Bramlow"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so two positional arguments make three entries.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR FIXTURES_DIR [--dark] [--suffix TEXT]\n", argv[0]);
        return 2;
    }
    outDir = args[1];
    const QString fixtures = args[2];
    if (args.contains(QStringLiteral("--suffix")))
        suffix = args.value(args.indexOf(QStringLiteral("--suffix")) + 1);
    if (args.contains(QStringLiteral("--dark"))) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    QDir().mkpath(outDir);

    auto store = RecordStore::open(StoreLocation::storeFilePath());
    // Fixtures are imported before the generated tracks are stored.
    importFolder(store, fixtures);
    generateLibrary(store, 4000);
    {
        // The folder and first-import mark are stored before the program is built, so it opens on
        // the library instead of onboarding. The block ends the settings object's life before that
        // happens.
        auto settings = Preferences::settings();
        settings->setValue(QStringLiteral("folder"), fixtures);
        settings->setValue(OnboardingView::FirstImportDoneKey, true);
    }

    Bramlow bramlow(store);
    MainView* window = bramlow.mainView();
    bramlow.show();
    // The first picture waits until loading has ended and the library lists tracks.
    waitFor([&] { return !bramlow.librarian()->tracksLoading() && bramlow.librarian()->totalTracks() > 0; });
    save(window, QStringLiteral("main-tracks"));

    for (LibraryViews section : {LibraryViews::albums, LibraryViews::artists, LibraryViews::genres}) {
        window->setSelectedSection(LibraryViewsInfo::id(section));
        save(window, QStringLiteral("main-") + LibraryViewsInfo::rawValue(section).toLower());
    }
    window->setSelectedSection(std::nullopt);
    save(window, QStringLiteral("main-no-section"));
    window->setSelectedSection(LibraryViewsInfo::id(LibraryViews::tracks));

    // A genre and an artist chosen, then a search on top.
    const QList<Genre> genres = bramlow.librarian()->genres();
    if (!genres.isEmpty()) {
        const qsizetype allArtists = bramlow.librarian()->artists().size();
        // Picks the middle genre of the list. A change in the number of listed artists shows the
        // filter has taken effect; if it never changes, the wait ends after a minute.
        bramlow.appState()->setSelectedGenres({genres.value(genres.size() / 2).id});
        waitFor([&] { return bramlow.librarian()->artists().size() != allArtists; });
        waitFor([&] { return !bramlow.librarian()->tracksLoading(); });
        const QList<Artist> artists = bramlow.librarian()->artists();
        if (!artists.isEmpty())
            bramlow.appState()->setSelectedArtists({artists.first().id});
        settle();
        waitFor([&] { return !bramlow.librarian()->tracksLoading(); });
        save(window, QStringLiteral("main-filtered"));
        bramlow.appState()->setSelectedArtists({});
        bramlow.appState()->setSelectedGenres({});
    }
    window->searchField()->setText(QStringLiteral("night"));
    // The subtitle's " of " appears once the search has filtered the list.
    waitFor([&] { return window->subtitleText().contains(QStringLiteral(" of ")); });
    settle();
    save(window, QStringLiteral("main-search"));
    window->setSelectedSection(LibraryViewsInfo::id(LibraryViews::albums));
    save(window, QStringLiteral("main-albums-search"));
    window->searchField()->clear();
    window->setSelectedSection(LibraryViewsInfo::id(LibraryViews::tracks));
    // Waits until clearing the search has brought back the full track list, before fixture tracks
    // are chosen from it.
    waitFor([&] { return bramlow.librarian()->tracks().size() == bramlow.librarian()->totalTracks(); });

    // Playing: a tagged fixture with a cover (the fixtures last about a second, so the picture is
    // taken as soon as it plays), else the first fixture track that opens.
    std::optional<Track> toPlay;
    // Keeps the first fixture track with an audio file, but a tagged.flac found later replaces it.
    for (const Track& track : bramlow.librarian()->tracks()) {
        if (!track.filePath().startsWith(fixtures) || !track.audioFile())
            continue;
        if (!toPlay || track.filePath().endsWith(QStringLiteral("/tagged.flac")))
            toPlay = track;
    }
    if (toPlay) {
        bramlow.appState()->setSelectedTracks({toPlay->id()});
        bramlow.dj()->play(true);
    }
    // A track that does not start playing is only reported; the run goes on.
    if (!waitFor([&] { return bramlow.dj()->player()->isPlaying(); }, 10000))
        std::fprintf(stderr, "nothing plays: current track %s\n",
                     bramlow.dj()->currentTrack() ? qPrintable(bramlow.dj()->currentTrack()->filePath()) : "none");
    // The playing panel as it stays: the track-change blend over, the cover in.
    auto* nowPlaying = window->findChild<PlayerInfoView*>();
    const auto panelShown = [&] {
        return nowPlaying && nowPlaying->transition()->state() == QAbstractAnimation::Stopped
            && nowPlaying->artworkView()->pendingRequests() == 0;
    };
    // The only failure that stops the run, since a panel still blending would spoil every picture
    // of it.
    if (!waitFor(panelShown, 10000)) {
        std::fprintf(stderr, "the playing panel is caught in its blend (at %.2f)\n",
                     nowPlaying ? nowPlaying->transition()->currentValue().toDouble() : 0.0);
        return 1;
    }
    // No settle here, since a fixture a second long may have ended during one.
    saveNow(window, QStringLiteral("main-playing"));
    bramlow.dj()->pause();
    save(window, QStringLiteral("main-paused"));

    // A track change caught mid-blend: the old details half faded out, the new ones half in.
    for (const Track& track : bramlow.librarian()->tracks()) {
        // The next track must differ in title and have a title, artist and album, so that both the
        // outgoing and incoming details are visible.
        if (!nowPlaying || !toPlay || !track.title() || !track.artist() || !track.album()
            || track.title() == toPlay->title())
            continue;
        bramlow.dj()->queueNext(track);
        bramlow.dj()->next();
        // transition() hands out a const animation, and it must be paused and stepped here.
        auto* blend = const_cast<QVariantAnimation*>(nowPlaying->transition());
        blend->pause();
        // Steps 5 milliseconds at a time until the blend reaches half way or its duration runs
        // out.
        for (int ms = 0; ms <= blend->duration() && blend->currentValue().toDouble() < 0.5; ms += 5)
            blend->setCurrentTime(ms);
        saveNow(window, QStringLiteral("main-track-change"));
        // Runs the blend to its end so later pictures show a settled panel.
        blend->setCurrentTime(blend->duration());
        break;
    }

    // The onboarding sheet, in its two states.
    auto* sheet = new OnboardingView(bramlow.importer(), bramlow.library(), bramlow.librarian(),
                                     std::make_shared<FolderPicker>(), window);
    sheet->present();
    save(sheet, QStringLiteral("onboarding-form"));
    // A failed run of a folder that has gone, on a sheet of its own.
    {
        const QString gone = QStringLiteral("/home/someone/Music/Collections/Recorded from vinyl in the winter of "
                                            "2019/Remastered and retagged/Gone since");
        // A folder that does not exist, so the import started on the second sheet fails and shows
        // its error.
        const QFuture<QString> stored = bramlow.library()->setFolder(gone);
        waitFor([&] { return stored.isFinished(); });
        auto* failed = new OnboardingView(bramlow.importer(), bramlow.library(), bramlow.librarian(),
                                          std::make_shared<FolderPicker>(), window);
        failed->present();
        failed->startImport();
        waitFor([&] { return failed->errorLabel()->isVisible(); });
        save(failed, QStringLiteral("onboarding-error"));
        // The failing sheet is removed, and the stored folder put back, before the first sheet is
        // driven further.
        delete failed;
        const QFuture<QString> restored = bramlow.library()->setFolder(fixtures);
        waitFor([&] { return restored.isFinished(); });
    }
    // Statuses are applied straight to the sheet, without a real import, to show its progress
    // state.
    sheet->apply(ImporterStatus::started(4512));
    sheet->apply(ImporterStatus::progress(1733));
    save(sheet, QStringLiteral("onboarding-progress"));
    sheet->apply(ImporterStatus::done());
    settle();

    bramlow.openSettings();
    SettingsView* settings = bramlow.settingsView();
    save(settings, QStringLiteral("settings-library"));
    // The second tab of the settings.
    settings->tabs()->setCurrentIndex(1);
    save(settings, QStringLiteral("settings-audio"));
    return 0;
}
