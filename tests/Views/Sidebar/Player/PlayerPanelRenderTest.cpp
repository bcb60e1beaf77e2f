#include "Views/Sidebar/Player/PlayerView.h"

#include "Components/MarqueeText.h"
#include "Platform/TagFile.h"
#include "Services/ArtDealer.h"
#include "Services/Discjockey.h"
#include "Services/MediaPlayer.h"
#include "Views/Sidebar/Player/PlayerInfo/ArtworkView.h"
#include "Views/Sidebar/Player/PlayerInfo/PlayerInfoView.h"
#include "Views/Sidebar/Player/PlayerInfo/TrackInfoView.h"
#include "Views/Sidebar/Player/VolumeView.h"
#include "Views/Sidebar/Player/PlayerInfo/TrackProgressView.h"
#include "Components/ProgressBar.h"
#include "support/PlayerServices.h"

#include <QApplication>
#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace TestSupport;

// Renders the panel idle and playing, on a light and a dark desktop palette, into the folder
// named by BRAMLOW_RENDER_DIR (nothing is written without it), and checks what must hold on
// both: the card fits a narrow sidebar, its texts are light, a scrolled title is the resting one
// moved along, and a track change cross-fades the old details into the new ones.
namespace {

QPalette desktopPalette(bool dark)
{
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    if (!dark)
        return palette;
    const QColor window(45, 45, 48), base(30, 30, 32), text(235, 235, 235);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

QImage sampleArtwork()
{
    QImage image(600, 600, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor(230, 90, 60));
    gradient.setColorAt(1, QColor(60, 40, 140));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(300, 300), 200, 200);
    return image;
}

QImage save(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage();
    const QString dir = qEnvironmentVariable("BRAMLOW_RENDER_DIR");
    if (!dir.isEmpty()) {
        const QString scale = QString::number(widget.devicePixelRatioF()) + QStringLiteral("x");
        image.save(QStringLiteral("%1/%2@%3.png").arg(dir, name, scale));
    }
    return image;
}

// A child's rectangle in the device pixels of a render of `top`.
QRect pixelRect(const QWidget& child, const QWidget& top)
{
    const qreal dpr = top.devicePixelRatioF();
    const QRect rect(child.mapTo(&top, QPoint(0, 0)), child.size());
    return QRect((QPointF(rect.topLeft()) * dpr).toPoint(), (QSizeF(rect.size()) * dpr).toSize());
}

// How strongly a render taken during a blend shows what only the render before it drew and what
// only the render after it drew: for each pixel where the two differ clearly, how far the blend's
// pixel has come from the one that has no ink there towards the inked one (the texts are light on
// the dark card), as a mean over those pixels; 0 not at all, 1 at full strength.
struct Strengths
{
    double before = 0;
    double after = 0;
    int beforePixels = 0;
    int afterPixels = 0;
};

Strengths blendStrengths(const QImage& before, const QImage& blend, const QImage& after, const QRect& area)
{
    Strengths s;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int b = qGray(before.pixel(x, y)), m = qGray(blend.pixel(x, y)), a = qGray(after.pixel(x, y));
            if (b - a >= 64) {
                s.before += double(m - a) / (b - a);
                ++s.beforePixels;
            } else if (a - b >= 64) {
                s.after += double(m - b) / (a - b);
                ++s.afterPixels;
            }
        }
    }
    s.before /= std::max(1, s.beforePixels);
    s.after /= std::max(1, s.afterPixels);
    return s;
}

// The brightest pixel of the title line.
int titleBrightness(const PlayerView& view)
{
    const QImage image = view.infoView()->infoView()->titleText()->grab().toImage();
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qGray(image.pixel(x, y)) * qAlpha(image.pixel(x, y)) / 255);
    return best;
}

} // namespace

TEST(PlayerPanelRenderTest, PanelOnLightAndDarkDesktops)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());
        QApplication::setPalette(desktopPalette(dark));

        PlayerServices services;
        QWidget sidebar;
        sidebar.setAutoFillBackground(true);
        sidebar.resize(280, 620);
        auto* column = new QVBoxLayout(&sidebar);
        column->setContentsMargins(0, 0, 0, 0);
        auto* panel = new PlayerView(services.artDealer(), services.dj(), services.librarian());
        column->addWidget(panel);
        column->addStretch();
        sidebar.show();
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));

        EXPECT_LE(panel->sizeHint().width(), 280);
        EXPECT_GE(panel->cardRect().left(), 0);
        EXPECT_LE(panel->cardRect().right(), 279);
        save(sidebar, QStringLiteral("player-idle-") + theme);

        const Track track = services.importTrack(QStringLiteral("sine-440.flac"), QStringLiteral("long.flac"), [](TagFile& tags) {
            tags.title = QStringLiteral("A Rather Long Title That Has To Scroll Along");
            tags.artist = QStringLiteral("Ñandú Ørsted & The Quiet Ones");
            tags.album = QStringLiteral("Café del Mar");
            tags.trackNumber = 4;
        });
        ASSERT_FALSE(track.filePath().isEmpty());
        const auto record = await(services.artDealer()->getTrack(track.id()));
        await(services.artDealer()->cacheImage(
            await(services.artDealer()->getCacheKey(record, QString::fromLatin1(ArtDealer::artworkSuffix))), sampleArtwork()));

        services.dj()->play(true);
        MediaPlayer* player = services.dj()->player();
        ASSERT_TRUE(waitUntil([&] {
            return player->currentTime() >= 1.0 && panel->infoView()->artworkView()->artwork().has_value()
                && panel->infoView()->transition()->state() == QAbstractAnimation::Stopped;
        }));
        save(sidebar, QStringLiteral("player-playing-") + theme);
        services.dj()->pause();
        const ProgressBar* bar = panel->infoView()->progressView()->bar();
        ASSERT_TRUE(waitUntil([&] {
            return panel->infoView()->artworkView()->artwork().has_value()
                && panel->infoView()->transition()->state() == QAbstractAnimation::Stopped
                && bar->shownFillWidth() == ProgressBar::fillWidthFor(bar->progress());
        }));
        save(sidebar, QStringLiteral("player-paused-") + theme);
        EXPECT_GT(titleBrightness(*panel), 200);

        // Mid-scroll: the title line is the resting one moved left by the loop's offset, and
        // nothing else changes.
        MarqueeText* title = panel->infoView()->infoView()->titleText();
        ASSERT_TRUE(title->isScrolling());
        title->loop()->pause();
        title->loop()->setCurrentTime(0);
        const QImage resting = save(sidebar, QStringLiteral("player-resting-") + theme);
        title->loop()->setCurrentTime(int(title->loop()->duration() * 0.6));
        const QImage scrolled = save(sidebar, QStringLiteral("player-scrolled-") + theme);
        const QRect line = pixelRect(*title, sidebar);
        const int shift = int(std::lround(-title->offset() * sidebar.devicePixelRatioF()));
        ASSERT_GT(shift, 0);
        ASSERT_LT(shift, line.width());
        int lineDiffers = 0, movedAmiss = 0, elsewhere = 0;
        for (int y = 0; y < resting.height(); ++y) {
            for (int x = 0; x < resting.width(); ++x) {
                const QRgb now = scrolled.pixel(x, y);
                if (!line.contains(x, y)) {
                    elsewhere += now != resting.pixel(x, y);
                    continue;
                }
                lineDiffers += now != resting.pixel(x, y);
                if (x + shift <= line.right())
                    movedAmiss += now != resting.pixel(x + shift, y);
            }
        }
        EXPECT_GT(lineDiffers, 50);
        EXPECT_EQ(movedAmiss, 0);
        EXPECT_EQ(elsewhere, 0);

        // Halfway through the blend to another track, neither the old details nor the new ones
        // are at full strength: the old ones have faded out as far as the new ones have faded in.
        services.dj()->queueNext(services.importTrack(QStringLiteral("no-tags.mp3"), QStringLiteral("next.mp3"), [](TagFile& tags) {
            tags.title = QStringLiteral("Next One");
            tags.artist = QStringLiteral("Someone Else");
        }));
        services.dj()->next();
        auto* blend = const_cast<QVariantAnimation*>(panel->infoView()->transition());
        ASSERT_EQ(blend->state(), QAbstractAnimation::Running);
        blend->pause();
        blend->setCurrentTime(blend->duration() / 2);
        const double progress = blend->currentValue().toDouble();
        const QImage changing = save(sidebar, QStringLiteral("player-changing-") + theme);
        blend->setCurrentTime(blend->duration());
        ASSERT_EQ(blend->state(), QAbstractAnimation::Stopped);
        const QImage changed = save(sidebar, QStringLiteral("player-changed-") + theme);
        const QRect details = pixelRect(*panel->infoView()->progressView(), sidebar)
                                  .united(pixelRect(*panel->infoView()->infoView(), sidebar));
        const Strengths strengths = blendStrengths(scrolled, changing, changed, details);
        ASSERT_GT(strengths.beforePixels, 100);
        ASSERT_GT(strengths.afterPixels, 100);
        EXPECT_LT(strengths.before, 0.95);
        EXPECT_LT(strengths.after, 0.95);
        EXPECT_NEAR(strengths.before, 1 - progress, 0.1);
        EXPECT_NEAR(strengths.after, progress, 0.1);

        panel->volumeView()->showPopover();
        save(*panel->volumeView()->popover(), QStringLiteral("player-volume-") + theme);
        panel->volumeView()->popover()->hide();
    }
}
