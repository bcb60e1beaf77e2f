#include "Components/Gallery/GalleryItemView.h"

#include "Lib/Symbols.h"
#include "Lib/WhenReady.h"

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

QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

// Placeholder symbols are the same for thousands of tiles: draw each variant once.
QPixmap placeholderSymbol(const QString& symbol, const QColor& color, qreal devicePixelRatio)
{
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
    setFixedSize(tileSize(font()));
    setImage(image);
}

GalleryItemView::~GalleryItemView() = default;

QSize GalleryItemView::tileSize(const QFont& font)
{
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
    if (!m_loadImage || m_image)
        return;
    setImageLoading(true);
    QFuture<std::optional<ArtworkImage>> future;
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
    const int side = qMax(1, qRound(pictureSize * devicePixelRatio));
    const QImage scaled = source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(scaled));
    const qreal radius = cornerRadius * devicePixelRatio;
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

void GalleryItemView::setImage(const std::optional<ArtworkImage>& image)
{
    // Only the display-size copy is kept, never the full decode.
    if (image && !image->isNull())
        m_image = displayPicture(*image, devicePixelRatioF());
    else
        m_image.reset();
    update();
}

void GalleryItemView::setImageLoading(bool loading)
{
    m_isImageLoading = loading;
    if (loading) {
        if (!m_spinnerTimer) {
            m_spinnerTimer = new QTimer(this);
            m_spinnerTimer->setInterval(spinnerIntervalMs);
            connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
                m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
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
    if (m_image) {
        painter.drawImage(area, *m_image);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(pal.color(QPalette::Highlight), 0.1));
        painter.drawRoundedRect(area, cornerRadius, cornerRadius);
        if (!m_icon.isEmpty()) {
            const QPixmap symbol = placeholderSymbol(m_icon, text, devicePixelRatioF());
            const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
            painter.drawPixmap(QPointF(area.center().x() + 1 - size.width() / 2,
                                       area.center().y() + 1 - size.height() / 2),
                               symbol);
        }
        if (isSpinnerShown()) {
            const QPointF centre = QRectF(area).center();
            const qreal outer = 14, inner = 7;
            for (int i = 0; i < spinnerSpokes; ++i) {
                const int age = (m_spinnerStep - i + spinnerSpokes) % spinnerSpokes;
                const qreal angle = 2 * M_PI * i / spinnerSpokes;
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
    const QRect titleRect(boxPadding + titleInset, boxPadding + pictureSize + titleInset, pictureSize - 2 * titleInset,
                          metrics.height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(m_title, Qt::ElideRight, titleRect.width()));
}
