/*
 * Checks the MarqueeText widget: how it counts user-perceived characters, that scrolling is
 * decided by comparing that count with a threshold, how still text is centred or cut short, and
 * how its looping animation moves the offset over time. Tests build the widget through Shown,
 * which lays it out in a zero-margin column and waits until it is visible with a width. They then
 * read its state through isScrolling, loop(), offset() and textWidth(), or look at the drawn
 * pixels through inkColumns. Timing checks set the animation's current time directly instead of
 * waiting in real time.
 */
#include "Components/MarqueeText.h"

#include "support/TestSupport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Gives an empty string when times is 0 or less.
QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Shows a marquee in a window of the given width, laid out as any parent would.
struct Shown
{
    // The window owns the marquee: addWidget reparents it to the window, so the raw pointer is
    // never deleted here.
    explicit Shown(const QString& text, int width = 250, int threshold = MarqueeText::DefaultThreshold)
    {
        window.resize(width, 40);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        marquee = new MarqueeText(text, nullptr, MarqueeText::DefaultDuration, MarqueeText::DefaultDelay, threshold);
        column->addWidget(marquee);
        // The stretch takes the height left below the marquee, so the 40 px window does not decide
        // the marquee's height.
        column->addStretch();
        window.show();
        // Painting and the loop's start depend on the widget being shown, so tests proceed only
        // once it is visible and laid out.
        TestSupport::waitUntil([this] { return marquee->isVisible() && marquee->width() > 0; });
    }
    QWidget window;
    MarqueeText* marquee = nullptr;
};

// Columns of the widget that hold any drawn pixel: first and last, or -1 when nothing is drawn.
std::pair<int, int> inkColumns(MarqueeText* marquee)
{
    // Scans columns left to right, and stops at the first non-transparent pixel of each column,
    // which is enough to mark it inked.
    const QImage image = marquee->grab().toImage();
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    const qreal dpr = image.devicePixelRatio();
    // Image columns are in device pixels: at a ratio of 2, column 199 maps back to widget column
    // 99, truncated.
    return {first < 0 ? -1 : int(first / dpr), last < 0 ? -1 : int(last / dpr)};
}

} // namespace

TEST(MarqueeTextTest, CountsUserPerceivedCharacters)
{
    struct Case
    {
        const char* name;
        QString text;
        int count;
    };
    // These are grapheme clusters: combining marks join their base, a surrogate pair counts once,
    // and so do a skin-tone modifier, a joined sequence, a flag pair, a jamo syllable and CR LF.
    const QList<Case> cases = {
        {"empty", QString(), 0},
        {"plain letters", QStringLiteral("Abc def"), 7},
        {"combining accents", QString::fromUtf8("e\u0301a\u0300o\u0308"), 3},
        {"precomposed accents", QString::fromUtf8("éàö"), 3},
        {"stacked marks", QString::fromUtf8("a\u0301\u0323\u0308"), 1},
        {"emoji outside the basic plane", QString::fromUtf8("\U0001F3B5\U0001F3B8"), 2},
        {"emoji with skin tone", QString::fromUtf8("\U0001F44D\U0001F3FD"), 1},
        {"joined emoji sequence", QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467"), 1},
        {"flag", QString::fromUtf8("\U0001F1EB\U0001F1F7"), 1},
        {"hangul jamo", QString::fromUtf8("\u1100\u1161\u11A8"), 1},
        {"crlf", QStringLiteral("\r\n"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarqueeText::characterCount(c.text), c.count);
    }
}

// Whether a text scrolls follows its character count alone, not the room it has.
TEST(MarqueeTextTest, ScrollsOnlyAboveTheThreshold)
{
    struct Case
    {
        const char* name;
        QString text;
        int threshold;
        bool scrolls;
    };
    // Only a count strictly above the threshold scrolls: 30 at threshold 30 stays still, 31 narrow
    // letters scroll, and 30 accented letters stay still although they are 60 code units.
    const QList<Case> cases = {
        {"30 characters", repeated(QStringLiteral("a"), 30), 30, false},
        {"31 narrow characters that fit", repeated(QStringLiteral("i"), 31), 30, true},
        {"31 letters with combining accents", repeated(QString::fromUtf8("e\u0301"), 31), 30, true},
        {"30 letters with combining accents (60 code units)", repeated(QString::fromUtf8("e\u0301"), 30), 30, false},
        {"30 emoji (60 code units)", repeated(QString::fromUtf8("\U0001F3B5"), 30), 30, false},
        {"empty", QString(), 30, false},
        {"threshold 0, one character", QStringLiteral("a"), 0, true},
        {"threshold 0, empty", QString(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 600 px every case fits, so any scrolling comes from the count and not from a lack of
        // room.
        Shown shown(c.text, 600, c.threshold);
        EXPECT_EQ(shown.marquee->isScrolling(), c.scrolls);
        EXPECT_EQ(shown.marquee->loop()->state() == QAbstractAnimation::Running, c.scrolls);
        // The height stays the same whether the text scrolls or not.
        EXPECT_EQ(shown.marquee->height(), MarqueeText::Height);
    }
}

TEST(MarqueeTextTest, StillTextIsCentredAndCutAtTheEnd)
{
    Shown shortText(QStringLiteral("Hello"));
    const auto [first, last] = inkColumns(shortText.marquee);
    ASSERT_GE(first, 0);
    // The midpoint of the inked columns must lie within 3 px of the widget's centre.
    EXPECT_NEAR((first + last) / 2.0, shortText.marquee->width() / 2.0, 3);

    // 30 wide characters do not fit in 100 px: the line ends in an ellipsis inside the widget.
    Shown tooWide(repeated(QStringLiteral("W"), 30), 100);
    EXPECT_FALSE(tooWide.marquee->isScrolling());
    const auto [wideFirst, wideLast] = inkColumns(tooWide.marquee);
    EXPECT_GE(wideFirst, 0);
    EXPECT_LT(wideLast, 100);
    // The last ink falls inside the 100 px but past 80, so the cut line spans nearly the whole
    // width instead of sitting centred.
    EXPECT_GT(wideLast, 80);
}

// One pass rests at 0 for the delay, then moves linearly until the second copy stands where the
// first one started.
TEST(MarqueeTextTest, OneLoopRestsThenMovesOneCopyAndSpacingAlong)
{
    const QString text = repeated(QStringLiteral("Long title "), 4);
    Shown shown(text);
    MarqueeText* marquee = shown.marquee;
    QVariantAnimation* loop = marquee->loop();
    EXPECT_DOUBLE_EQ(marquee->textWidth(), QFontMetricsF(marquee->font()).horizontalAdvance(text));
    // A loop count of -1 makes the animation repeat for ever.
    EXPECT_EQ(loop->loopCount(), -1);
    EXPECT_EQ(loop->duration(), 20000);
    // One pass moves the text left by its own width plus the spacing, so the second copy ends
    // where the first began.
    const qreal full = -(MarqueeText::Spacing + marquee->textWidth());

    struct Point
    {
        int ms;
        qreal offset;
    };
    // The offset is 0 up to 5000 ms, then moves linearly over the remaining 15000 ms: at 12500 ms,
    // 7500 of 15000 ms have passed, which is half of full.
    for (const Point& point : {Point{0, 0}, Point{4999, 0}, Point{5000, 0}, Point{12500, full / 2}, Point{19999, full * 14999 / 15000}}) {
        SCOPED_TRACE(point.ms);
        loop->setCurrentTime(point.ms);
        EXPECT_NEAR(marquee->offset(), point.offset, 0.01);
    }
    // The next pass starts again from rest.
    loop->setCurrentTime(20000 + 100);
    EXPECT_EQ(marquee->offset(), 0);
}

// A text change measures the new text and starts its loop afresh; a short text stands still.
TEST(MarqueeTextTest, NewTextIsMeasuredAndRestarts)
{
    const QString longA = repeated(QStringLiteral("a"), 40);
    const QString longB = repeated(QStringLiteral("W"), 50);
    Shown shown(longA);
    MarqueeText* marquee = shown.marquee;
    // 10000 ms lies past the rest, so this precondition makes sure the text has moved before it is
    // replaced.
    marquee->loop()->setCurrentTime(10000);
    ASSERT_LT(marquee->offset(), 0);

    marquee->setText(longB);
    EXPECT_TRUE(marquee->isScrolling());
    EXPECT_DOUBLE_EQ(marquee->textWidth(), QFontMetricsF(marquee->font()).horizontalAdvance(longB));
    EXPECT_EQ(marquee->loop()->state(), QAbstractAnimation::Running);
    // A loop time under 5000 ms shows the loop restarted into its rest instead of carrying on from
    // 10000.
    EXPECT_LT(marquee->loop()->currentLoopTime(), 5000);
    EXPECT_EQ(marquee->offset(), 0);
    marquee->loop()->setCurrentTime(19999);
    // At 19999 ms the pass is 1 ms short of its end, hence the 1 px tolerance.
    EXPECT_NEAR(marquee->offset(), -(MarqueeText::Spacing + marquee->textWidth()), 1);

    // A text under the threshold stops the loop and puts the offset back to 0.
    marquee->setText(QStringLiteral("Short"));
    EXPECT_FALSE(marquee->isScrolling());
    EXPECT_NE(marquee->loop()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(marquee->offset(), 0);
    const auto [first, last] = inkColumns(marquee);
    EXPECT_NEAR((first + last) / 2.0, marquee->width() / 2.0, 3);

    marquee->setText(longA);
    EXPECT_TRUE(marquee->isScrolling());
    EXPECT_EQ(marquee->loop()->state(), QAbstractAnimation::Running);
}

// Off screen the loop does not run; it starts when the text comes into view.
TEST(MarqueeTextTest, LoopRunsOnlyWhileShown)
{
    // Never shown: the count alone makes it scroll, but its loop is not started.
    MarqueeText hidden(repeated(QStringLiteral("a"), 40));
    EXPECT_TRUE(hidden.isScrolling());
    EXPECT_NE(hidden.loop()->state(), QAbstractAnimation::Running);

    Shown shown(repeated(QStringLiteral("a"), 40));
    EXPECT_EQ(shown.marquee->loop()->state(), QAbstractAnimation::Running);
    // Hiding stops the loop and puts the text back to its start.
    shown.window.hide();
    EXPECT_NE(shown.marquee->loop()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(shown.marquee->offset(), 0);
    shown.window.show();
    EXPECT_EQ(shown.marquee->loop()->state(), QAbstractAnimation::Running);
}
