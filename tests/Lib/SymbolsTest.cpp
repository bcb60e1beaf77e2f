#include "Lib/Symbols.h"

#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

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
        EXPECT_EQ(pixmap.width(), 32) << name.toStdString();
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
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
    EXPECT_EQ(Symbols::of(nullptr), QString());
}
