/*
 * Checks the now-playing card of the player sidebar: PlayerInfoView, which is built from the art
 * service and the Discjockey, and its artwork, track text and progress parts. The fixture owns a
 * PlayerServices set up with a StandInPlayer. makeCurrent changes the track through the
 * Discjockey, so the views react as they would to the controller rather than to direct calls.
 * Artwork answers come back later, so the artwork tests wait until the view has no pending
 * requests before checking. The last test renders the placeholder note at two pixel ratios and
 * compares the boxes of its ink.
 */
#include "Views/Sidebar/Player/PlayerInfo/PlayerInfoView.h"

#include "Components/MarqueeText.h"
#include "Components/ProgressBar.h"
#include "Lib/Symbols.h"
#include "Models/Album.h"
#include "Models/Artist.h"
#include "Services/ArtDealer.h"
#include "Services/Discjockey.h"
#include "Views/Sidebar/Player/PlayerInfo/ArtworkView.h"
#include "Views/Sidebar/Player/PlayerInfo/TrackInfoView.h"
#include "Views/Sidebar/Player/PlayerInfo/TrackProgressView.h"
#include "support/PlayerServices.h"
#include "support/StandInPlayer.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

class PlayerInfoViewTest : public ::testing::Test
{
protected:
    // Makes a track current without playing it.
    void makeCurrent(const Track& track)
    {
        // queueNext alone leaves the current track as it is; next() then steps to the queued
        // track, and that change is what the views are tested against.
        services.dj()->queueNext(track);
        services.dj()->next();
    }

    PlayerServices services{std::make_unique<StandInPlayer>()};
};

// Ids and path are fixed, and each call gets a fresh random UUID. An empty optional leaves that
// field unset, so the tests can see how the views show a missing title, artist or album.
Track trackWith(std::optional<QString> title, std::optional<QString> artist, std::optional<QString> album)
{
    Track track(PersistentId(PersistentId::Entity::Track, 1), QUuid::createUuid(), QStringLiteral("/music/a.flac"), title);
    if (artist)
        track.edit().artist = Artist(PersistentId(PersistentId::Entity::Artist, 1), QUuid::createUuid(), *artist);
    if (album)
        track.edit().album = Album(PersistentId(PersistentId::Entity::Album, 1), QUuid::createUuid(), *album, std::nullopt);
    return track;
}

} // namespace

TEST_F(PlayerInfoViewTest, StartsWithPlaceholderEmptyTextsAndZeroTimes)
{
    PlayerInfoView view(services.artDealer(), services.dj());
    EXPECT_EQ(Symbols::of(view.artworkView()), ArtworkView::PlaceholderSymbol);
    EXPECT_EQ(view.artworkView()->size(), QSize(250, 250));
    EXPECT_EQ(view.artworkView()->pendingRequests(), 0);
    for (MarqueeText* line : {view.infoView()->titleText(), view.infoView()->artistText(), view.infoView()->albumText()})
        EXPECT_TRUE(line->text().isEmpty());
    EXPECT_EQ(view.progressView()->elapsedLabel()->text(), "0:00");
    EXPECT_EQ(view.progressView()->totalLabel()->text(), "0:00");
    EXPECT_FALSE(view.progressView()->bar()->drawsFill());
}

TEST_F(PlayerInfoViewTest, TextsShowTheTrackAndEmptyLinesForMissingValues)
{
    struct Case
    {
        const char* name;
        std::optional<Track> track;
        const char* title;
        const char* artist;
        const char* album;
    };
    // All cases run on one TrackInfoView in turn, so each must replace or clear the texts the case
    // before it left; the no-track case comes last and must blank every line.
    const QList<Case> cases = {
        {"all values", trackWith("Song", "Singer", "Record"), "Song", "Singer", "Record"},
        {"no title", trackWith(std::nullopt, "Singer", "Record"), "", "Singer", "Record"},
        {"no artist or album", trackWith("Song", std::nullopt, std::nullopt), "Song", "", ""},
        {"no track", std::nullopt, "", "", ""},
    };
    TrackInfoView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setCurrentTrack(c.track);
        EXPECT_EQ(view.titleText()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(view.artistText()->text(), QString::fromUtf8(c.artist));
        EXPECT_EQ(view.albumText()->text(), QString::fromUtf8(c.album));
    }
    // Title in 15 px, the other two lines in the default font at 0.7.
    EXPECT_EQ(view.titleText()->font().pixelSize(), 15);
    EXPECT_EQ(view.artistText()->textOpacity(), 0.7);
    EXPECT_EQ(view.albumText()->textOpacity(), 0.7);
}

TEST_F(PlayerInfoViewTest, ArtworkFollowsTheCurrentTrack)
{
    const Track withCover = services.importTrack(QStringLiteral("tagged.mp3"), QStringLiteral("cover.mp3"));
    const Track withoutCover = services.importTrack(QStringLiteral("no-tags.mp3"), QStringLiteral("plain.mp3"));
    PlayerInfoView view(services.artDealer(), services.dj());
    ArtworkView* artwork = view.artworkView();
    auto settled = [&] { return waitUntil([&] { return artwork->pendingRequests() == 0; }); };

    makeCurrent(withCover);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(artwork->artwork());
    // The picture stored with cover.mp3 comes through at 32 by 32, and once it is shown the
    // placeholder symbol is gone.
    EXPECT_EQ(artwork->artwork()->size(), QSize(32, 32));
    EXPECT_TRUE(Symbols::of(artwork).isEmpty());

    // No current track: the picture stays.
    services.dj()->clearQueue();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(artwork->artwork());

    // Quick changes: the answer for the track made current last is shown.
    makeCurrent(withCover);
    makeCurrent(withoutCover);
    // Each makeCurrent starts its own request and neither has been answered yet, so two are
    // counted.
    EXPECT_EQ(artwork->pendingRequests(), 2);
    EXPECT_TRUE(artwork->artwork()); // the earlier picture stays while the requests run
    ASSERT_TRUE(settled());
    // Both answers arrive, but only the one for withoutCover counts, and that track has no
    // picture, so the placeholder comes back.
    EXPECT_FALSE(artwork->artwork());
    EXPECT_EQ(Symbols::of(artwork), ArtworkView::PlaceholderSymbol);

    // Same tracks in the other order: the last answer has a picture, so one must be shown even
    // though the earlier answer had none.
    makeCurrent(withoutCover);
    makeCurrent(withCover);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(artwork->artwork());
}

TEST_F(PlayerInfoViewTest, ViewGoneWhileArtworkIsFetchedHarmsNothing)
{
    const Track withCover = services.importTrack(QStringLiteral("tagged.mp3"), QStringLiteral("cover.mp3"));
    auto view = std::make_unique<ArtworkView>(services.artDealer(), std::nullopt);
    // The request starts here, then the view is destroyed before its answer arrives; the test
    // checks that the answer arriving afterwards does no harm.
    view->setCurrentTrack(withCover);
    view.reset();
    // The service answers in order: once a later request is answered, the earlier one was too.
    await(services.artDealer()->getArtwork(withCover.id()));
    QCoreApplication::processEvents();

    // A view made while a track is current asks for its picture at once.
    ArtworkView late(services.artDealer(), withCover);
    EXPECT_TRUE(waitUntil([&] { return late.artwork().has_value(); }));
}

// The old texts blend into the new ones over the crossfade duration, or half a second.
TEST_F(PlayerInfoViewTest, TrackChangeBlendsOverTheCrossfadeDuration)
{
    PlayerInfoView view(services.artDealer(), services.dj());
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
    struct Case
    {
        double crossfade;
        int ms;
    };
    // A crossfade of 4 s gives 4000 ms, and 0 falls back to 500 ms. 0.05 gives 50 ms, so a short
    // crossfade is used as it is, not raised to the fallback.
    for (const Case& c : {Case{4, 4000}, Case{0, 500}, Case{0.05, 50}}) {
        SCOPED_TRACE(c.crossfade);
        services.dj()->player()->setCrossfadeDuration(c.crossfade);
        // Each round uses a new title, so every pass is a real change, and the new title is
        // already shown while the blend runs.
        makeCurrent(trackWith(QStringLiteral("Song %1").arg(c.ms), std::nullopt, std::nullopt));
        EXPECT_EQ(view.transition()->state(), QAbstractAnimation::Running);
        EXPECT_EQ(view.transition()->duration(), c.ms);
        EXPECT_EQ(view.infoView()->titleText()->text(), QStringLiteral("Song %1").arg(c.ms));
    }
    EXPECT_EQ(PlayerInfoView::transitionSeconds(std::numeric_limits<double>::quiet_NaN()), 0.5);
    EXPECT_EQ(PlayerInfoView::transitionSeconds(-1), 0.5);
}

namespace {

// The box of the pixels that differ from the picture's centre-left background, in device pixels.
QRect inkBox(const QImage& image)
{
    const QRgb background = image.pixel(10, image.height() / 2);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background && qAlpha(image.pixel(x, y)) == 255)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(ArtworkViewTest, PlaceholderNoteKeepsItsSizeAndCentreAtEveryPixelRatio)
{
    ArtworkView view(nullptr, std::nullopt);
    const QImage single = view.render(1.0).toImage();
    const QImage twice = view.render(2.0).toImage();
    ASSERT_EQ(single.size(), QSize(ArtworkView::Side, ArtworkView::Side));
    ASSERT_EQ(twice.size(), QSize(ArtworkView::Side, ArtworkView::Side) * 2);

    const QRect one = inkBox(single), two = inkBox(twice);
    ASSERT_FALSE(one.isEmpty());
    // The note is the same size in logical pixels, and stays in the middle of the square.
    EXPECT_NEAR(two.width(), one.width() * 2, 3);
    EXPECT_NEAR(two.height(), one.height() * 2, 3);
    EXPECT_NEAR(two.center().x(), twice.width() / 2, 3);
    EXPECT_NEAR(two.center().y(), twice.height() / 2, 3);
    EXPECT_NEAR(one.center().x(), single.width() / 2, 2);
}
