/*
 * Checks Symbols: pixmap draws a named symbol at size times ratio in the given colour, also for
 * unknown names, and themeName maps a symbol to an icon-theme name. apply sets a widget's icon and
 * records the symbol's name, which of reads back. The last test makes sure the album and genre
 * symbols are drawn shapes that differ from the unknown-name square and from the theme's icons,
 * with and without an icon theme.
 */
#include "Lib/Symbols.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int opaquePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(SymbolsTest, EveryNamedSymbolDrawsSomethingInItsColour)
{
    const QStringList names{"play.fill", "pause.fill", "backward.fill", "forward.fill", "shuffle", "repeat",
                            "speaker.wave.3.fill", "music.quarternote.3", "folder", "music.note",
                            "music.microphone", "music.note.square.stack.fill", "guitars.fill",
                            "xmark.circle.fill", "text.magnifyingglass", "plus", "no.such.symbol"};
    for (const QString& name : names) {
        const QPixmap pixmap = Symbols::pixmap(name, 16, QColor(255, 0, 0), 2.0);
        // 16 logical pixels at a ratio of 2 make a 32 px pixmap.
        EXPECT_EQ(pixmap.width(), 32) << name.toStdString();
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
        // The unknown name is included, so its fallback must draw something too.
        EXPECT_GT(opaquePixels(pixmap), 10) << name.toStdString();
        const QImage image = pixmap.toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ASSERT_EQ(qRed(image.pixel(x, y)), 255) << name.toStdString();
                    ASSERT_EQ(qGreen(image.pixel(x, y)), 0) << name.toStdString();
                }
    }
}

TEST(SymbolsTest, PlaybackSymbolsComeFromTheIconTheme)
{
    for (const char* name : {"play.fill", "pause.fill", "folder"})
        EXPECT_FALSE(QIcon::fromTheme(Symbols::themeName(name)).isNull()) << name;
}

TEST(SymbolsTest, WidgetsRecordTheirSymbolName)
{
    QToolButton button;
    QLabel label;
    Symbols::apply(&button, "play.fill", 24, Qt::white);
    Symbols::apply(&label, "music.quarternote.3", 30, Qt::white);
    EXPECT_EQ(Symbols::of(&button), "play.fill");
    EXPECT_EQ(Symbols::of(&label), "music.quarternote.3");
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
    // A null widget gives an empty name.
    EXPECT_EQ(Symbols::of(nullptr), QString());
}

// The album and genre placeholders have no counterpart in the icon theme: they are drawn as a
// stack of notes and a guitar, not shown as the theme's CD and film-strip icons nor as the plain
// square of an unknown name, also when no icon theme is at hand.
TEST(SymbolsTest, AlbumAndGenreSymbolsAreDrawnShapesOfTheirOwn)
{
    const auto shape = [](const QPixmap& pixmap) {
        // The mask marks each pixel whose alpha is above 127, row by row.
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        QList<bool> inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked.append(qAlpha(image.pixel(x, y)) > 127);
        return inked;
    };
    // The share of pixels inked in one shape and not in the other.
    const auto difference = [](const QList<bool>& a, const QList<bool>& b) {
        int differing = 0;
        for (qsizetype i = 0; i < a.size(); ++i)
            differing += a[i] != b[i];
        // Both masks are taken at the same scale, so they have the same length.
        return double(differing) / double(a.size());
    };
    const auto themed = [](const QString& name, int px) {
        QPixmap out(px, px);
        out.fill(Qt::transparent);
        QPainter p(&out);
        QIcon::fromTheme(name).paint(&p, QRect(0, 0, px, px));
        return out;
    };
    const QString stack = "music.note.square.stack.fill";
    const QString guitar = "guitars.fill";
    for (const char* wrong : {"media-optical-cd-audio-symbolic", "applications-multimedia-symbolic"}) {
        EXPECT_NE(Symbols::themeName(stack).toStdString(), wrong);
        EXPECT_NE(Symbols::themeName(guitar).toStdString(), wrong);
    }

    // Saves both theme names so they can be put back after the test switches them off.
    const QString theme = QIcon::themeName();
    const QString fallbackTheme = QIcon::fallbackThemeName();
    for (const bool withTheme : {true, false}) {
        if (!withTheme) {
            // An unknown theme name stands for a system with no icon theme at hand.
            QIcon::setThemeName("no-such-theme");
            QIcon::setFallbackThemeName("no-such-theme");
        }
        for (const qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "theme " << withTheme << ", scale " << dpr);
            const int px = int(16 * dpr);
            const QList<bool> square = shape(Symbols::pixmap("no.such.symbol", 16, Qt::black, dpr));
            const QList<bool> notes = shape(Symbols::pixmap(stack, 16, Qt::black, dpr));
            const QList<bool> strings = shape(Symbols::pixmap(guitar, 16, Qt::black, dpr));
            // At a ratio of 2, px is 32 and there are 1024 pixels, so the notes need more than 204
            // inked and the guitar more than 128.
            EXPECT_GT(std::count(notes.cbegin(), notes.cend(), true), px * px / 5);
            EXPECT_GT(std::count(strings.cbegin(), strings.cend(), true), px * px / 8);
            // Any two of the shapes must differ in more than a tenth of their pixels.
            EXPECT_GT(difference(notes, square), 0.1);
            EXPECT_GT(difference(strings, square), 0.1);
            EXPECT_GT(difference(notes, strings), 0.1);
            if (withTheme) {
                EXPECT_GT(difference(notes, shape(themed("media-optical-cd-audio-symbolic", px))), 0.1);
                EXPECT_GT(difference(strings, shape(themed("applications-multimedia-symbolic", px))), 0.1);
            }
        }
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallbackTheme);
}
