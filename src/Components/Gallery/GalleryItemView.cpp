/*
 * Draws one gallery tile and manages its picture. A loader future brings the picture, which is
 * scaled once to the display square at the widget's device pixel ratio and kept as a QImage. The
 * grid may pack it into JPEG bytes and unpack it later, and paintEvent unpacks it on demand. Until
 * a picture exists, the area shows a cached placeholder symbol, and while a load runs a
 * twelve-spoke spinner advances every 80 ms. Each change to a decoded picture emits imageUnpacked,
 * which lets the grid track it.
 */
#include "Components/Gallery/GalleryItemView.h"

#include "Lib/Symbols.h"
#include "Lib/WhenReady.h"

#include <QBuffer>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

constexpr int spinnerSpokes = 12;
constexpr int spinnerIntervalMs = 80;
// JPEG carries no alpha, so packImage leaves pictures with an alpha channel decoded.
constexpr const char* packFormat = "JPG";
constexpr int packQuality = 92;

// tileSize and paintEvent both use this bold font, so the measured line height matches the drawn
// one.
QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

// Placeholder symbols are the same for thousands of tiles: draw each variant once.
QPixmap placeholderSymbol(const QString& symbol, const QColor& color, qreal devicePixelRatio)
{
    // The static cache is shared by all tiles and never trimmed. Its key joins symbol, ARGB colour
    // and ratio, so ratio 2 gets a separate entry from ratio 1.
    static QHash<QString, QPixmap> drawn;
    const QString key = symbol + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
        + QString::number(devicePixelRatio);
    auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    const QPixmap pixmap = Symbols::pixmap(symbol, GalleryItemView::symbolSize, color, devicePixelRatio);
    drawn.insert(key, pixmap);
    return pixmap;
}

// Whether every pixel is fully opaque (many decoders give an alpha format to opaque pictures).
bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    // Converting to ARGB32 lets every pixel be read as a QRgb whatever the source format; the scan
    // stops at the first alpha below 255.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

GalleryItemView::GalleryItemView(const QString& title, const QString& icon, const std::optional<ArtworkImage>& image,
                                 GalleryItem::Loader loadImage, QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon), m_loadImage(std::move(loadImage))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The tile keeps a fixed size; changeEvent refits it when the font changes.
    setFixedSize(tileSize(font()));
    // A picture given at construction is scaled to display size here, before any load.
    setImage(image);
}

GalleryItemView::~GalleryItemView() = default;

QSize GalleryItemView::tileSize(const QFont& font)
{
    // With a 17 px title line: width 6+250+6 = 262, and height 6+250+10+17+10+6 = 299.
    const int line = QFontMetrics(titleFont(font)).height();
    const int width = boxPadding + pictureSize + boxPadding;
    const int height = boxPadding + pictureSize + titleInset + line + titleInset + boxPadding;
    return {width, height};
}

QSize GalleryItemView::sizeHint() const
{
    return tileSize(font());
}

void GalleryItemView::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void GalleryItemView::setIcon(const QString& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void GalleryItemView::setLoadImage(GalleryItem::Loader loadImage)
{
    m_loadImage = std::move(loadImage);
    update();
}

void GalleryItemView::becameVisible()
{
    // A tile without a loader, or with a decoded or packed picture, starts nothing, so repeated
    // visibility calls do not reload.
    if (!m_loadImage || hasImage())
        return;
    setImageLoading(true);
    QFuture<std::optional<ArtworkImage>> future;
    // A loader that throws only ends the loading state. The placeholder stays, and a later
    // becameVisible tries again.
    try {
        future = m_loadImage();
    } catch (...) {
        setImageLoading(false);
        return;
    }
    // The tile may be gone when the picture arrives: the continuation only runs while it lives.
    whenReady(
        std::move(future), this,
        [this](std::optional<ArtworkImage> image) {
            setImage(image);
            setImageLoading(false);
        },
        [this] { setImageLoading(false); });
}

QImage GalleryItemView::displayPicture(const QImage& source, qreal devicePixelRatio)
{
    // At ratio 1.5 the side is qRound(375) = 375 pixels; qMax keeps it at least 1 when the ratio
    // is zero.
    const int side = qMax(1, qRound(pictureSize * devicePixelRatio));
    // The aspect ratio is ignored, so a non-square source is stretched, not cropped.
    QImage scaled = source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Opaque pictures become RGB32, which packImage can encode; the others keep premultiplied
    // alpha for painting.
    scaled = scaled.convertToFormat(isOpaque(scaled) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    scaled.setDevicePixelRatio(1.0); // mapped onto the picture area when painted
    return scaled;
}

void GalleryItemView::setImage(const std::optional<ArtworkImage>& image)
{
    // Old packed bytes are dropped first, so a stale picture cannot be unpacked over the new one.
    m_packed.clear();
    // Only the display-size copy is kept, never the full decode.
    if (image && !image->isNull()) {
        m_picture = displayPicture(*image, devicePixelRatioF());
        emit imageUnpacked();
    } else {
        // An absent or null image returns the tile to the placeholder.
        m_picture = QImage();
    }
    update();
}

std::optional<QImage> GalleryItemView::image() const
{
    // A packed picture is decoded into a temporary copy here; the tile itself stays packed.
    if (!m_picture.isNull())
        return m_picture;
    if (!m_packed.isEmpty())
        return QImage::fromData(m_packed, packFormat);
    return std::nullopt;
}

void GalleryItemView::packImage()
{
    if (m_picture.isNull())
        return;
    QByteArray packed;
    QBuffer buffer(&packed);
    buffer.open(QIODevice::WriteOnly);
    // Pictures with transparency stay decoded: the packed form has no alpha.
    if (m_picture.hasAlphaChannel() || !m_picture.save(&buffer, packFormat, packQuality) || packed.isEmpty())
        return;
    // The decoded picture is dropped only after a successful encode. On failure the tile stays
    // decoded, and the grid keeps it among its unpacked tiles.
    m_packed = std::move(packed);
    m_picture = QImage();
}

void GalleryItemView::unpackImage()
{
    if (m_packed.isEmpty())
        return;
    QImage decoded = QImage::fromData(m_packed, packFormat);
    // The bytes are cleared before the decode is checked, so a failed decode leaves neither form
    // and hasImage turns false.
    m_packed.clear();
    if (decoded.isNull())
        return update(); // cannot happen with our own encoding; back to the placeholder
    // Forced to RGB32, the opaque format displayPicture gave the picture before packing.
    m_picture = decoded.convertToFormat(QImage::Format_RGB32);
    emit imageUnpacked();
}

void GalleryItemView::setImageLoading(bool loading)
{
    // The timer is made on the first load and reused. Stopping it keeps m_spinnerStep, so a later
    // spinner resumes from that spoke.
    m_isImageLoading = loading;
    if (loading) {
        if (!m_spinnerTimer) {
            m_spinnerTimer = new QTimer(this);
            m_spinnerTimer->setInterval(spinnerIntervalMs);
            connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
                m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
                // Each tick repaints only the picture square, not the title.
                update(QRect(boxPadding, boxPadding, pictureSize, pictureSize));
            });
        }
        m_spinnerTimer->start();
    } else if (m_spinnerTimer) {
        m_spinnerTimer->stop();
    }
    update();
}

void GalleryItemView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        setFixedSize(tileSize(font()));
    QWidget::changeEvent(event);
}

void GalleryItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor text = pal.color(QPalette::WindowText);

    // The box: a faint fill and hairline edge over the window colour.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(text, 0.10), 1.0));
    painter.setBrush(withAlpha(text, 0.04));
    painter.drawRoundedRect(box, 8, 8);

    const QRect area(boxPadding, boxPadding, pictureSize, pictureSize);
    // Unpacking here lets a packed picture still paint when the grid has not unpacked it. The
    // emitted imageUnpacked puts the tile back in the grid's tracking.
    unpackImage();
    if (!m_picture.isNull()) {
        // Stretched onto the area through the brush so that the rounded edge is smooth.
        QBrush brush(m_picture);
        // The transform maps the image's pixels onto the 250 square; a 375 px picture at ratio 1.5
        // is scaled by 250/375.
        brush.setTransform(QTransform::fromTranslate(area.x(), area.y())
                               .scale(qreal(pictureSize) / m_picture.width(), qreal(pictureSize) / m_picture.height()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawRoundedRect(area, cornerRadius, cornerRadius);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(pal.color(QPalette::Highlight), 0.1));
        painter.drawRoundedRect(area, cornerRadius, cornerRadius);
        if (!m_icon.isEmpty()) {
            const QPixmap symbol = placeholderSymbol(m_icon, text, devicePixelRatioF());
            const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
            // The +1 shifts the symbol one pixel right and down from the exact centre.
            painter.drawPixmap(QPointF(area.center().x() + 1 - size.width() / 2,
                                       area.center().y() + 1 - size.height() / 2),
                               symbol);
        }
        if (isSpinnerShown()) {
            // The spinner sits on a disc of the window colour that covers the symbol beneath.
            const QPointF centre = QRectF(area).center();
            // Spokes run from 7 to 13 px out from the centre, and the covering disc has radius 22,
            // 9 px beyond them.
            const qreal outer = 13, inner = 7;
            painter.setPen(Qt::NoPen);
            painter.setBrush(pal.color(QPalette::Window));
            painter.drawEllipse(centre, outer + 9, outer + 9);
            for (int i = 0; i < spinnerSpokes; ++i) {
                // Age counts ticks since spoke i was the head. At step 3, spoke 3 has age 0 and
                // alpha 0.85, and spoke 4 has age 11 and alpha 0.85 - 0.55 = 0.30, so the tail
                // fades behind the head.
                const int age = (m_spinnerStep - i + spinnerSpokes) % spinnerSpokes;
                const qreal angle = 2 * M_PI * i / spinnerSpokes;
                // Angle 0 gives (0, -1), pointing up; with y growing downward, the spokes go
                // clockwise.
                const QPointF dir(std::sin(angle), -std::cos(angle));
                painter.setPen(QPen(withAlpha(text, 0.85 - 0.6 * age / spinnerSpokes), 2.5, Qt::SolidLine,
                                    Qt::RoundCap));
                painter.drawLine(centre + dir * inner, centre + dir * outer);
            }
        }
    }

    const QFont font = titleFont(this->font());
    painter.setFont(font);
    painter.setPen(text);
    const QFontMetrics metrics(font);
    // The title gets the picture width minus 10 px on each side (230 px), and is elided on the
    // right to fit.
    const QRect titleRect(boxPadding + titleInset, boxPadding + pictureSize + titleInset, pictureSize - 2 * titleInset,
                          metrics.height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(m_title, Qt::ElideRight, titleRect.width()));
}
