/*
 * Fetches the current track's picture asynchronously from the artwork service and paints it, or a
 * placeholder note, as a rounded square. request numbers every call so that only the newest answer
 * is applied. setArtwork stores that answer, switches the symbol property and drops the cached
 * pixmap. paintEvent rebuilds the cache through render when it is missing or was drawn for another
 * pixel ratio.
 */
#include "Views/Sidebar/Player/PlayerInfo/ArtworkView.h"

#include "Lib/Symbols.h"
#include "Lib/WhenReady.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ArtworkView::ArtworkView(ArtDealer* artDealer, const std::optional<Track>& currentTrack, QWidget* parent)
    : QWidget(parent)
    , m_artDealer(artDealer)
{
    setFixedSize(Side, Side);
    // The view starts with the placeholder and keeps it until an answer with a picture arrives.
    setProperty(Symbols::Property, PlaceholderSymbol);
    if (currentTrack)
        request(currentTrack->id());
}

void ArtworkView::setCurrentTrack(const std::optional<Track>& track)
{
    // Without a track the picture stays what it was.
    if (track)
        request(track->id());
}

void ArtworkView::request(const PersistentId& id)
{
    if (!m_artDealer)
        return;
    // For example, tracks A and B get serials 1 and 2. If A's answer arrives after B was asked
    // for, 1 != 2 and the answer is dropped, though m_pending still counts down.
    const quint64 serial = ++m_latestRequest;
    ++m_pending;
    whenReady(
        m_artDealer->getArtwork(id), this,
        [this, serial](std::optional<ArtworkImage> image) {
            --m_pending;
            if (serial == m_latestRequest)
                setArtwork(std::move(image));
        },
        [this, serial] {
            // A failed request clears the picture, but only if it is still the latest request.
            --m_pending;
            if (serial == m_latestRequest)
                setArtwork(std::nullopt);
        });
}

void ArtworkView::setArtwork(std::optional<ArtworkImage> artwork)
{
    // A null image counts as no picture, so the placeholder is shown instead.
    if (artwork && artwork->isNull())
        artwork.reset();
    // Going from no picture to no picture changes nothing and emits nothing; any new picture
    // replaces the old one and emits.
    if (!artwork && !m_artwork)
        return;
    m_artwork = std::move(artwork);
    setProperty(Symbols::Property, m_artwork ? QString() : PlaceholderSymbol);
    m_rendered = QPixmap();
    update();
    emit artworkChanged();
}

QPixmap ArtworkView::render(qreal dpr) const
{
    // Drawing happens in device pixels: at ratio 2 the canvas is 500 x 500 and the corner radius
    // is 20.
    const QSize pixels = QSize(Side, Side) * dpr;
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, pixels.width(), pixels.height()), Radius * dpr, Radius * dpr);
    if (m_artwork) {
        // Stretched to the square: the picture's aspect ratio is not kept.
        const QImage scaled = m_artwork->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.setBrush(QBrush(scaled));
        p.drawPath(shape);
    } else {
        p.setBrush(palette().color(QPalette::Window));
        p.drawPath(shape);
        QPixmap note = Symbols::pixmap(PlaceholderSymbol, PlaceholderSymbolSize,
                                       palette().color(QPalette::WindowText), dpr);
        // The canvas counts device pixels: the note goes on it at its full device size.
        note.setDevicePixelRatio(1.0);
        // Centres the note on the canvas using device-pixel sizes from both.
        p.drawPixmap((pixels.width() - note.width()) / 2, (pixels.height() - note.height()) / 2, note);
    }
    p.end();
    QPixmap rendered = QPixmap::fromImage(canvas);
    rendered.setDevicePixelRatio(dpr);
    return rendered;
}

void ArtworkView::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    // The cache is reused across paints and rebuilt only when it has been dropped or the widget's
    // pixel ratio has changed.
    if (m_rendered.isNull() || m_rendered.devicePixelRatio() != dpr)
        m_rendered = render(dpr);
    QPainter p(this);
    p.drawPixmap(0, 0, m_rendered);
}

void ArtworkView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The placeholder takes its colours from the palette, so the cache is dropped and the next
    // paint draws it again.
    if (event->type() == QEvent::PaletteChange)
        m_rendered = QPixmap();
}
