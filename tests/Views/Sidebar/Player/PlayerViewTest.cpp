/*
 * Checks the sidebar's player panel: PlayerView with its playback controls, the space-bar
 * shortcut, and the volume button with its popover. The fixture owns a StandInPlayer through
 * PlayerServices and a plain window. showPanel must run before controls() or playButton(), since
 * panel stays null until then. load fills the Librarian's "tracks" result so there is something to
 * play and step through. The VolumeView tests without the fixture use the player PlayerServices
 * makes by default. They check that the level, slider, button symbol and stored preference stay in
 * step, also for a second Discjockey.
 */
#include "Views/Sidebar/Player/PlayerView.h"

#include "Components/PlainButton.h"
#include "Lib/Preferences.h"
#include "Lib/Symbols.h"
#include "Platform/Mixer.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Services/MediaPlayer.h"
#include "Views/Sidebar/Player/PlayerControls/PlayButtonView.h"
#include "Views/Sidebar/Player/PlayerControls/PlayerControlsView.h"
#include "Views/Sidebar/Player/VolumeView.h"
#include "support/PlayerServices.h"
#include "support/StandInPlayer.h"
#include "support/TrackLists.h"

#include <QFrame>
#include <QLineEdit>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// The strongest alpha of a button's icon as drawn in its current state.
int iconAlpha(const QAbstractButton* button)
{
    // A disabled button is drawn in Disabled mode, so the check sees the icon as shown; ratio 1.0
    // keeps the pixmap at the icon size.
    const QIcon::Mode mode = button->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QImage image = button->icon().pixmap(button->iconSize(), 1.0, mode).toImage();
    // The strongest alpha over all pixels: 255 for a fully drawn glyph, about 128 for a toggle
    // that is off.
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

class PlayerViewTest : public ::testing::Test
{
protected:
    PlayerView* showPanel()
    {
        // The layout is parented to window and addWidget reparents the panel, so window owns both
        // and deletes them with the fixture.
        window.resize(300, 800);
        auto* column = new QVBoxLayout(&window);
        panel = new PlayerView(services.artDealer(), services.dj(), services.librarian());
        column->addWidget(panel);
        window.show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(waitUntil([&] { return panel->isVisible(); }));
        return panel;
    }
    void load(int count) { services.librarian()->updateResult(QStringLiteral("tracks"), QVariant::fromValue(makeTracks(count))); }
    PlayerControlsView* controls() const { return panel->controlsView(); }
    QAbstractButton* playButton() const { return controls()->playButton()->button(); }

    // Made raw and handed to services, which owns it through the unique_ptr; the raw pointer stays
    // for reading played, pauses and resumes. It must stay declared before services, since members
    // are initialised in declaration order.
    StandInPlayer* player = new StandInPlayer;
    PlayerServices services{std::unique_ptr<MediaPlayer>(player)};
    QWidget window;
    PlayerView* panel = nullptr;
};

} // namespace

TEST_F(PlayerViewTest, StartsWithNothingToStepToAndTogglesOff)
{
    showPanel();
    EXPECT_FALSE(controls()->previousButton()->isEnabled());
    EXPECT_FALSE(controls()->nextButton()->isEnabled());
    EXPECT_TRUE(playButton()->isEnabled());
    EXPECT_EQ(Symbols::of(playButton()), "play.fill");
    EXPECT_EQ(Symbols::of(controls()->shuffleButton()), "shuffle");
    EXPECT_EQ(Symbols::of(controls()->repeatButton()), "repeat");
    EXPECT_NEAR(iconAlpha(controls()->shuffleButton()), 128, 2);
    EXPECT_NEAR(iconAlpha(controls()->repeatButton()), 128, 2);
    EXPECT_EQ(iconAlpha(playButton()), 255);
    EXPECT_FALSE(panel->volumeView()->isShowingPopover());
}

TEST_F(PlayerViewTest, ControlsActOnTheControllerAndFollowIt)
{
    load(30);
    showPanel();
    Discjockey* dj = services.dj();

    // One click starts a track: played gets one entry and the button turns to pause.
    QTest::mouseClick(playButton(), Qt::LeftButton);
    ASSERT_EQ(player->played.size(), 1);
    EXPECT_EQ(Symbols::of(playButton()), "pause.fill");
    EXPECT_TRUE(controls()->nextButton()->isEnabled());
    EXPECT_FALSE(controls()->previousButton()->isEnabled());

    QTest::mouseClick(controls()->nextButton(), Qt::LeftButton);
    // positions gives 1 after next and 0 after previous, and previous turns itself off again at
    // the first track.
    EXPECT_EQ(positions({*dj->currentTrack()}), QList<int>{1});
    EXPECT_TRUE(controls()->previousButton()->isEnabled());
    QTest::mouseClick(controls()->previousButton(), Qt::LeftButton);
    EXPECT_EQ(positions({*dj->currentTrack()}), QList<int>{0});
    EXPECT_FALSE(controls()->previousButton()->isEnabled());

    // The toggles change the flag and their look, never the queue already built.
    const QList<Track> queue = dj->queue();
    QTest::mouseClick(controls()->shuffleButton(), Qt::LeftButton);
    EXPECT_TRUE(dj->isShuffling());
    EXPECT_EQ(iconAlpha(controls()->shuffleButton()), 255);
    QTest::mouseClick(controls()->repeatButton(), Qt::LeftButton);
    EXPECT_TRUE(dj->isRepeating());
    EXPECT_EQ(iconAlpha(controls()->repeatButton()), 255);
    EXPECT_EQ(dj->queue(), queue);
    QTest::mouseClick(controls()->shuffleButton(), Qt::LeftButton);
    EXPECT_FALSE(dj->isShuffling());
    EXPECT_NEAR(iconAlpha(controls()->shuffleButton()), 128, 2);

    QTest::mouseClick(playButton(), Qt::LeftButton);
    EXPECT_EQ(player->pauses, 1);
    EXPECT_EQ(Symbols::of(playButton()), "play.fill");

    // Emptying the queue disables next again.
    dj->clearQueue();
    EXPECT_FALSE(controls()->nextButton()->isEnabled());
    EXPECT_FALSE(controls()->previousButton()->isEnabled());
}

// Space toggles wherever the focus is in the panel's window, but types in a text input.
TEST_F(PlayerViewTest, SpaceTogglesPlaybackExceptInTextInputs)
{
    load(30);
    showPanel();
    QStandardItemModel model(3, 2);
    auto* table = new QTableView;
    table->setModel(&model);
    auto* search = new QLineEdit;
    window.layout()->addWidget(table);
    window.layout()->addWidget(search);
    window.activateWindow();
    // Key clicks go to the focused widget of an active window, so activation is awaited first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    table->setFocus();
    table->setCurrentIndex(model.index(1, 0));
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));

    // The first space from the table starts a track, the second pauses it.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_EQ(player->played.size(), 1);
    const Track started = player->played.first();

    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->pauses, 1);

    // Resumes the paused track rather than starting another.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->resumes, 1);
    EXPECT_EQ(player->played.size(), 1);
    EXPECT_EQ(player->currentTrack(), started);

    // With a modifier it is not the shortcut.
    QTest::keyClick(table, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(player->isPlaying());

    search->setFocus();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    // The spaces in the line edit are typed as text: it reads "a b" and pauses stays at 1.
    QTest::keyClicks(search, QStringLiteral("a b"));
    EXPECT_EQ(search->text(), "a b");
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->pauses, 1);
}

// The volume popover lies fully on the screen's available area and within the main window
// (here always wide enough for it), next to the button.
TEST_F(PlayerViewTest, VolumePopoverStaysOnScreenAndInsideTheWindow)
{
    showPanel();
    VolumeView* volume = panel->volumeView();
    // availableGeometry leaves out space the desktop reserves, such as panels and docks.
    const QRect area = window.screen()->availableGeometry();
    // Hint sizes are read once and compared after each opening, so a popover squeezed to fit would
    // fail.
    const int popoverWidth = volume->popover()->sizeHint().width();
    const int popoverHeight = volume->popover()->sizeHint().height();
    window.resize(300, 600);
    ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(300, 600); }));
    // Where the button's bottom edge lies in the window.
    const int buttonBottom = volume->button()->mapTo(&window, QPoint(0, volume->button()->height())).y();
    struct Case
    {
        const char* name;
        QRect window; // relative to the screen's available area
    };
    // Window rectangles are relative to area. Hanging below uses y = area height − buttonBottom −
    // popoverHeight / 2, so the button ends half a popover height above the screen's bottom. For
    // example, with height 1000, buttonBottom 500 and popoverHeight 120, y is 440 and the button
    // ends at 940, leaving 60 px. In the partly-off case, the window's first 15 px lie off the
    // screen.
    const Case cases[] = {
        {"in the middle of the screen", QRect(200, 100, 300, 600)},
        {"at the screen's left edge", QRect(0, 100, 300, 600)},
        {"at the screen's right edge", QRect(area.width() - 300, 100, 300, 600)},
        // The window hangs below the screen with the button just above the screen's bottom
        // edge: no room below it on the screen.
        {"hanging below the screen", QRect(200, area.height() - buttonBottom - popoverHeight / 2, 300, 600)},
        {"partly off the screen's left edge", QRect(-15, 100, 300, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect wanted = c.window.translated(area.topLeft());
        window.setGeometry(wanted);
        ASSERT_TRUE(waitUntil([&] { return window.geometry() == wanted; }));
        QTest::mouseClick(volume->button(), Qt::LeftButton);
        ASSERT_TRUE(volume->isShowingPopover());
        const QRect popover = volume->popover()->frameGeometry();
        EXPECT_EQ(popover.size(), QSize(popoverWidth, popoverHeight));
        EXPECT_TRUE(area.contains(popover)) << popover.x() << "," << popover.y();
        EXPECT_TRUE(window.frameGeometry().contains(popover)) << popover.x() << "," << popover.y();
        // Still at the button: right below or right above it, and overlapping it across.
        const QRect button(volume->button()->mapToGlobal(QPoint(0, 0)), volume->button()->size());
        // QRect::bottom() is top + height − 1, so a popover starting on the row right after the
        // button gives a gap of 1, and an overlap gives 0 or less.
        const int gap = popover.top() > button.bottom() ? popover.top() - button.bottom()
                                                         : button.top() - popover.bottom();
        EXPECT_GT(gap, 0);
        EXPECT_LE(gap, 10);
        EXPECT_TRUE(popover.left() <= button.right() && popover.right() >= button.left());
        volume->popover()->hide();
    }
}

TEST(VolumeViewTest, SymbolWavesFollowTheLevel)
{
    struct Case
    {
        double volume;
        const char* symbol;
    };
    // 0 is silent, 0.25 is still one wave, 0.34 two, 0.66 still two and 0.67 three; NaN counts as
    // silent.
    const Case cases[] = {{0, "speaker.fill"},          {0.01, "speaker.wave.1.fill"}, {0.25, "speaker.wave.1.fill"},
                          {0.34, "speaker.wave.2.fill"}, {0.66, "speaker.wave.2.fill"}, {0.67, "speaker.wave.3.fill"},
                          {1, "speaker.wave.3.fill"},    {std::nan(""), "speaker.fill"}};
    for (const Case& c : cases)
        EXPECT_EQ(VolumeView::symbolFor(c.volume), QLatin1String(c.symbol)) << c.volume;
}

// With the real player: the slider writes the master volume and its preference, and a panel
// made afterwards (as after a restart) opens at that level.
TEST(VolumeViewTest, SliderWritesTheVolumeThatANewPanelReadsBack)
{
    PlayerServices services;
    MediaPlayer* player = services.dj()->player();
    {
        PlayerView panel(services.artDealer(), services.dj(), services.librarian());
        panel.show();
        ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
        VolumeView* volume = panel.volumeView();
        EXPECT_EQ(Symbols::of(volume->button()), "speaker.wave.3.fill");

        QTest::mouseClick(volume->button(), Qt::LeftButton);
        ASSERT_TRUE(volume->isShowingPopover());
        // The player starts at full volume, so the slider sits at its top step.
        EXPECT_EQ(volume->slider()->value(), VolumeView::SliderSteps);
        EXPECT_EQ(volume->slider()->width(), 200);
        // The level is the slider value over SliderSteps, so a quarter of the steps gives 0.25,
        // which reaches the player, its mixer and the stored preference.
        volume->slider()->setValue(VolumeView::SliderSteps / 4);
        EXPECT_EQ(player->volume(), 0.25f);
        EXPECT_EQ(player->mixer()->volume(), 0.25f);
        EXPECT_EQ(Preferences::settings()->value(MediaPlayer::PreferredVolumeKey).toFloat(), 0.25f);
        EXPECT_EQ(Symbols::of(volume->button()), "speaker.wave.1.fill");
        volume->popover()->hide();
    }

    // restarted is a new Discjockey on the same Librarian; its player opens from the stored 0.25.
    Discjockey restarted(services.librarian());
    PlayerView panel(services.artDealer(), &restarted, services.librarian());
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    EXPECT_EQ(panel.volumeView()->volume(), 0.25);
    panel.volumeView()->showPopover();
    EXPECT_EQ(panel.volumeView()->slider()->value(), VolumeView::SliderSteps / 4);
    panel.volumeView()->popover()->hide();
}

// Showing the button once writes the player's volume back to its preference, unchanged.
TEST(VolumeViewTest, ShowingTheButtonWritesTheVolumeBackUnchanged)
{
    struct Case
    {
        const char* name;
        QVariant stored; // what the preference holds when the player starts
        float written;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), 1.0f},
        {"a level between two slider positions", QVariant(0.2567f), 0.2567f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerServices services;
        const auto settings = Preferences::settings();
        // The preference is cleared, then set if the case has a value, before the Discjockey is
        // made, since its player reads it at that point.
        settings->remove(MediaPlayer::PreferredVolumeKey);
        if (c.stored.isValid())
            settings->setValue(MediaPlayer::PreferredVolumeKey, c.stored);
        Discjockey dj(services.librarian()); // its player reads the preference
        PlayerView panel(services.artDealer(), &dj, services.librarian());
        // Making the panel writes nothing; the write comes only when it is shown.
        EXPECT_EQ(settings->value(MediaPlayer::PreferredVolumeKey), c.stored);

        panel.show();
        ASSERT_TRUE(waitUntil([&] { return panel.volumeView()->isVisible(); }));
        const QVariant written = settings->value(MediaPlayer::PreferredVolumeKey);
        ASSERT_TRUE(written.isValid());
        // Nothing stored gives 1.0; a stored 0.2567, which no slider step hits, comes back
        // exactly.
        EXPECT_EQ(written.toFloat(), c.written);
        EXPECT_EQ(dj.player()->volume(), c.written);
        EXPECT_EQ(dj.player()->mixer()->volume(), c.written);
    }
}

// A level between two slider positions is shown, not rounded.
TEST(VolumeViewTest, ShowingTheSliderKeepsAnUnroundedLevel)
{
    PlayerServices services;
    MediaPlayer* player = services.dj()->player();
    player->setVolume(0.12345f);
    PlayerView panel(services.artDealer(), services.dj(), services.librarian());
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    panel.volumeView()->showPopover();
    // The slider shows 123 for 0.12345, while the player and the preference keep the exact level.
    EXPECT_EQ(panel.volumeView()->slider()->value(), 123);
    EXPECT_EQ(player->volume(), 0.12345f);
    EXPECT_EQ(Preferences::settings()->value(MediaPlayer::PreferredVolumeKey).toFloat(), 0.12345f);

    // Another writer of the volume moves the slider and the symbol along.
    player->setVolume(0.9f);
    // 0.9 puts the slider at 900 and the symbol at three waves without any click.
    EXPECT_EQ(panel.volumeView()->slider()->value(), 900);
    EXPECT_EQ(Symbols::of(panel.volumeView()->button()), "speaker.wave.3.fill");
    panel.volumeView()->popover()->hide();
}
