/*
 * Builds the sidebar's player panel: a card holding the now-playing view, the controls and a
 * volume row, centred between stretches, with margins left around it for a soft shadow. The panel
 * sets its own light-on-dark palette so its children inherit it. Painting happens here, under the
 * card: first a blurred shadow image, rebuilt only when the card's rectangle or the device pixel
 * ratio changes, then a black rounded rectangle over it.
 */
#include "Views/Sidebar/Player/PlayerView.h"

#include "Views/Sidebar/Player/PlayerControls/PlayerControlsView.h"
#include "Views/Sidebar/Player/PlayerInfo/PlayerInfoView.h"
#include "Views/Sidebar/Player/VolumeView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int SideBoxWidth = 110;
constexpr int MiddleGap = 15;
// Room around the card for its shadow.
constexpr int MarginX = 6;
constexpr int MarginTop = 8;
constexpr int MarginBottom = 12;

const QColor Foreground(255, 255, 255);
const QColor ShadowColor(0, 0, 0, 90);

// The panel's own colours: light text and symbols, a dark placeholder surface.
QPalette cardPalette(QPalette palette)
{
    // Disabled roles get the same white at 30% opacity; active and inactive roles get full white.
    QColor disabled = Foreground;
    disabled.setAlphaF(0.3);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? disabled : Foreground;
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
            palette.setColor(group, role, text);
        palette.setColor(group, QPalette::Window, QColor(44, 44, 46));
    }
    return palette;
}

// Three box blurs of the alpha channel, close to a gaussian of the given deviation.
void blurAlpha(QImage& image, qreal sigma)
{
    const int w = image.width();
    const int h = image.height();
    // Box widths for three passes (after Kovesi).
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Box widths must be odd, so that a window of 2 × (box / 2) + 1 equals the box.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // m is how many passes take the lower width: with sigma 4, ideal ≈ 8.06, lower is 7 once made
    // odd, upper is 9, and m = (192 − 147 − 84 − 9) / −32 = 1.5, so passes 0 and 1 use 7 and pass
    // 2 uses 9.
    const double m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4);
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]);
    }
    // One line's values are copied out before the pass overwrites them, so the running sum reads
    // only values from before the pass; the buffer is sized for the longer of a row and a column.
    std::vector<int> scratch(std::max(w, h));
    auto pass = [&](int radius, bool horizontal) {
        const int lines = horizontal ? h : w;
        const int length = horizontal ? w : h;
        const int window = 2 * radius + 1;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> int& {
                return horizontal ? alpha[size_t(l) * size_t(w) + size_t(i)] : alpha[size_t(i) * size_t(w) + size_t(l)];
            };
            for (int i = 0; i < length; ++i)
                scratch[size_t(i)] = at(i);
            int sum = 0;
            // Seeds the sum for the window centred on index 0; positions outside the line count as
            // zero, so the edges fade toward transparent.
            for (int k = -radius; k <= radius; ++k)
                sum += (k >= 0 && k < length) ? scratch[size_t(k)] : 0;
            for (int i = 0; i < length; ++i) {
                // Writes the average before sliding: out leaves the window and in enters it, so
                // each output is the mean of the window centred on i.
                at(i) = sum / window;
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0)
                    sum -= scratch[size_t(out)];
                if (in < length)
                    sum += scratch[size_t(in)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        const int box = i < m ? lower : upper;
        pass(box / 2, true);
        pass(box / 2, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[size_t(y) * size_t(w) + size_t(x)];
            line[x] = qRgba(0, 0, 0, a); // premultiplied black
        }
    }
}

} // namespace

PlayerView::PlayerView(ArtDealer* artDealer, Discjockey* dj, Librarian* librarian, QWidget* parent)
    : QWidget(parent)
{
    // Set on the panel itself, so every child widget inherits the light foreground unless it sets
    // its own.
    setPalette(cardPalette(palette()));

    m_card = new QWidget;
    m_info = new PlayerInfoView(artDealer, dj);
    m_controls = new PlayerControlsView(dj, librarian);
    m_volume = new VolumeView(dj);

    // The volume box and an empty box of the same width keep the row symmetric.
    auto* volumeRow = new QHBoxLayout;
    volumeRow->setContentsMargins(0, 0, 0, 5);
    volumeRow->setSpacing(8);
    auto* volumeBox = new QWidget;
    volumeBox->setFixedWidth(SideBoxWidth);
    auto* volumeBoxLayout = new QHBoxLayout(volumeBox);
    volumeBoxLayout->setContentsMargins(0, 0, 0, 0);
    volumeBoxLayout->addWidget(m_volume, 0, Qt::AlignLeft);
    volumeRow->addWidget(volumeBox);
    volumeRow->addSpacing(MiddleGap);
    volumeRow->addSpacing(SideBoxWidth);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(CardPadding, CardPadding, CardPadding, CardPadding);
    column->setSpacing(8);
    column->addWidget(m_info, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_controls, 0, Qt::AlignHCenter);
    column->addLayout(volumeRow);
    column->setAlignment(volumeRow, Qt::AlignHCenter);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(MarginX, MarginTop, MarginX, MarginBottom);
    outer->addStretch();
    outer->addWidget(m_card);
    outer->addStretch();
    // Fixed vertically: the panel keeps the height of its size hint however tall the sidebar is.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QRect PlayerView::cardRect() const
{
    return m_card->geometry();
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect card = cardRect();
    const qreal dpr = devicePixelRatioF();

    // The shadow spreads as far as the room around the card allows, so it is never cut off.
    if (m_shadowFor != card || m_shadowRatio != dpr) {
        // The smallest gap from the card to the widget's left, right and top edges, with the
        // bottom gap taken as MarginBottom.
        const int room = std::min({card.left(), width() - card.right() - 1, card.top(), MarginBottom});
        // Sigma is room / 2.5, kept between 1 and ShadowRadius / 2 (10), and the image reaches 3
        // sigma beyond the card: a room of 5 gives sigma 2 and a spread of 6.
        const qreal sigma = std::clamp(room / 2.5, 1.0, ShadowRadius / 2.0);
        const int spread = int(std::ceil(sigma * 3));
        const QRect area = card.adjusted(-spread, -spread, spread, spread);
        // The image is in device pixels, so the rectangle, the radius and the blur are all scaled
        // by dpr; setting the ratio afterwards lets drawImage place it in logical units.
        QImage shadow(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter sp(&shadow);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(ShadowColor);
            sp.drawRoundedRect(QRectF(spread * dpr, spread * dpr, card.width() * dpr, card.height() * dpr),
                               CardRadius * dpr, CardRadius * dpr);
        }
        blurAlpha(shadow, sigma * dpr);
        shadow.setDevicePixelRatio(dpr);
        m_shadow = shadow;
        m_shadowOrigin = area.topLeft();
        m_shadowFor = card;
        m_shadowRatio = dpr;
    }
    // Drawn first, so the card's black rectangle covers the inner part of the shadow and the child
    // widgets paint over both.
    p.drawImage(m_shadowOrigin, m_shadow);

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The card's surface, painted by the panel behind the card widget and its children.
    p.drawRoundedRect(QRectF(card), CardRadius, CardRadius);
}
